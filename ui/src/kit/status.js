// The status line of the setup modal sits in a dialog that is usually closed, so every
// outcome also goes to the page's own live region, where the user can see it.
import { $, setText } from './dom.js';

export function setStatus(text) {
  const value = String(text ?? '');
  setText($('status'), value);
  const live = $('app-status');
  if (live) {
    setText(live, value);
    live.hidden = value === '';
  }
}
