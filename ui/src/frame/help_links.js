// Addresses of the help pages. Every address leaves the page through the core's `open_url`,
// never by navigation.

export const SITE = 'https://dravolint.app';
const SUPPORT_MAIL = 'mailto:support@dravolint.app';
const HELP_QUERY = 'utm_source=app&utm_medium=in-app&utm_campaign=help';

// The query goes before any fragment, so the fragment still reaches the page's anchor.
export function siteUrl(path = '') {
  const bare = String(path).replace(/^\/+/, '');
  let url = bare === '' ? SITE : `${SITE}/${bare}`;
  let fragment = '';
  const hash = url.indexOf('#');
  if (hash >= 0) {
    fragment = url.slice(hash);
    url = url.slice(0, hash);
  }
  url += (url.includes('?') ? '&' : '?') + HELP_QUERY;
  return url + fragment;
}

export const HELP_LINKS = Object.freeze({
  gettingStarted: siteUrl('docs/getting-started'),
  docs: siteUrl('docs'),
  writingStandard: siteUrl('docs/writing-a-standard'),
  cleanupTransforms: siteUrl('docs/cleanup-transforms'),
  auditHelp: siteUrl('docs/getting-started#the-workflow'),
  duplicatesHelp: siteUrl('docs/getting-started#duplicates'),
  reorgHelp: siteUrl('docs/folder-reorg'),
  xrefHelp: siteUrl('docs/getting-started#reading-dwg-xrefs'),
  watchHelp: siteUrl('docs/folder-watch'),
  faq: siteUrl('faq'),
  changelog: siteUrl('changelog'),
  privacy: siteUrl('privacy'),
  terms: siteUrl('terms'),
  licenses: siteUrl('licenses'),
  support: SUPPORT_MAIL,
});

// The address a click should open: the table's address for a help key, else a link's own
// http(s) or mailto address unchanged; null when there is nothing to open.
export function linkTarget(helpKey, href) {
  if (helpKey !== undefined && helpKey !== null) {
    return Object.prototype.hasOwnProperty.call(HELP_LINKS, helpKey) ? HELP_LINKS[helpKey] : null;
  }
  if (typeof href === 'string' && /^(https?:|mailto:)/i.test(href)) return href;
  return null;
}
