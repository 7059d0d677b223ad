// The message line under a form or a panel: a sentence, red while it reports a failure.
// With `hideEmpty` the line is hidden while it has nothing to say.
import { setText } from './dom.js';

export function setMessage(node, text, { error = false, hideEmpty = false } = {}) {
  if (!node) return;
  const value = String(text ?? '');
  setText(node, value);
  node.classList.toggle('is-error', Boolean(error) && value !== '');
  if (hideEmpty) node.hidden = value === '';
}
