// The XREF impact check before files are renamed or moved: which drawings of the folder
// reference the files about to change, as one sentence for the confirm bar. Shared by every
// view that changes file names or places.
import { invoke } from './bridge.js';
import { current as standardInUse } from './standards.js';
import { plural, groupDigits, countText, baseName, relName } from '../kit/format.js';

export const GENERIC_CAUTION = ' This can affect XREF links in drawings that reference these files.';

// The impact sentence of the confirm bar, from an `xref_impact` result (null: the check
// failed or could not run).
export function impactOutcome(result, root = '') {
  if (!result || typeof result !== 'object') {
    return { text: GENERIC_CAUTION, breaking: false, count: 0 };
  }
  return withLinksLeft({ ...sentence(result), unreadable: Array.isArray(result.unreadable) ? result.unreadable : [],
    unreadableCount: Number(result.hosts_unreadable) || 0 }, result, root);
}

// The links of the folder the batch would leave leading nowhere (a link stays where it is and
// the file it leads to is renamed or moved), warned like a reference that breaks, each named.
function withLinksLeft(outcome, result, root) {
  const left = (Array.isArray(result.broken_links) ? result.broken_links : [])
    .filter((b) => b && typeof b.link_path === 'string' && typeof b.target_path === 'string');
  if (left.length === 0) return outcome;
  const n = left.length;
  const named = left.slice(0, 3).map((b) => `“${relName(b.link_path, root)}” leads to ${baseName(b.target_path)}`).join('; ');
  const more = n > 3 ? ` and ${groupDigits(n - 3)} more` : '';
  const warning = ` ⚠ This will leave ${countText(n, 'link', 'links')} leading nowhere: ${named}${more}. Make ${plural(n, 'it', 'them')} again afterward (or Undo).`;
  const files = new Set(left.map((b) => b.target_path));
  const referenced = new Set(outcome.breaking ? (outcome.references || []).map((r) => r.path) : []);
  for (const f of referenced) files.add(f);
  return {
    ...outcome,
    text: `${outcome.breaking ? outcome.text : ''}${warning}`,
    brief: `${outcome.breaking ? outcome.brief : ''}${warning}`,
    breaking: true,
    count: files.size,
    links: outcome.breaking ? outcome.links : 0,
    references: outcome.breaking ? outcome.references : [],
    leftLinks: left.map((b) => ({ link: relName(b.link_path, root), name: baseName(b.target_path), path: b.target_path })),
  };
}

function sentence(result) {
  const unreadable = Number(result.hosts_unreadable) || 0;
  const dwgSkipped = Number(result.dwg_hosts_skipped) || 0;
  const scanned = Number(result.hosts_scanned) || 0;
  const caveat = unreadable > 0
    ? ` (${countText(unreadable, 'drawing', 'drawings')} couldn’t be read and ${plural(unreadable, 'wasn’t', 'weren’t')} checked.)` : '';
  const dwgGap = dwgSkipped > 0
    ? ` (${countText(dwgSkipped, 'DWG drawing', 'DWG drawings')} ${plural(dwgSkipped, 'wasn’t', 'weren’t')} scanned — turn on DWG checking in References to include ${plural(dwgSkipped, 'it', 'them')}.)` : '';
  const warnings = Array.isArray(result.warnings) ? result.warnings : [];
  if (warnings.length > 0) {
    const parts = warnings.slice(0, 3).map((w) => {
      const hosts = Array.isArray(w.hosts) ? w.hosts : [];
      let names = hosts.slice(0, 3).map((h) => h.host_name).join(', ');
      if (hosts.length > 3) names += ', …';
      return `${w.target_name} (referenced by ${groupDigits(hosts.length)} ${plural(hosts.length, 'drawing', 'drawings')}: ${names})`;
    });
    let list = parts.join('; ');
    if (warnings.length > 3) list += ` and ${groupDigits(warnings.length - 3)} more`;
    const n = warnings.length;
    return {
      text: ` ⚠ This will break XREF references: ${list}. You'll need to re-link these in your CAD app afterward (or Undo).${caveat}${dwgGap}`,
      // The same warning for a confirm bar that lists the files under its headline.
      brief: ` ⚠ This will break XREF references to ${groupDigits(n)} ${plural(n, 'file', 'files')} (listed below). You'll need to re-link ${plural(n, 'it', 'them')} in your CAD app afterward (or Undo).${caveat}${dwgGap}`,
      breaking: true,
      count: n,
      // Every reference that breaks: one per drawing that references one of the files.
      links: warnings.reduce((sum, w) => sum + Math.max(1, Array.isArray(w.hosts) ? w.hosts.length : 0), 0),
      warnings: warnings.map((w) => w.target_name),
      references: warnings.map((w) => ({
        name: w.target_name,
        path: w.target_path,
        hosts: (Array.isArray(w.hosts) ? w.hosts : []).map((h) => h.host_name),
      })),
    };
  }
  if (scanned > 0) {
    return {
      text: ` Checked ${groupDigits(scanned)} ${plural(scanned, 'drawing', 'drawings')} — none reference the selected files.${caveat}${dwgGap}`,
      breaking: false,
      count: 0,
    };
  }
  return { text: GENERIC_CAUTION + caveat + dwgGap, breaking: false, count: 0 };
}

// Never fails and never blocks: without an answer the sentence is the generic caution.
// `moves` ({old_path, new_path} for every file of the batch) lets the core warn only where a
// reference will not resolve after the batch; without it every referenced target is warned.
// `kind` ('rename', 'reorg', 'archive') names the batch: only an archive batch's own _archive
// folder sets drawings aside without a warning.
export async function xrefImpactCheck(root, targets, moves, kind) {
  if (!root || !targets || targets.length === 0) return { text: GENERIC_CAUTION, breaking: false, count: 0 };
  try {
    const result = await invoke('xref_impact', { path: root, ruleset: standardInUse(), targets, ...(moves ? { moves } : {}), ...(kind ? { kind } : {}) });
    return impactOutcome(result, root);
  } catch {
    return impactOutcome(null);
  }
}
