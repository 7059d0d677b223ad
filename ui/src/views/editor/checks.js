// The check before Save: the problems of the form's standard, each shown as a line under its
// control when painted, with the control to bring into view.
import { el } from '../../kit/dom.js';
import { validateDraft, draftOf } from './logic.js';
import { settlePatternChecks } from './pattern_check.js';
import { state } from './state.js';

function problemControl(problem) {
  const ui = state.ui;
  if (problem.control === 'titleSeparator') return ui.titleSep;
  if (problem.control === 'addField') return ui.addField;
  const row = state.rows.get(state.form.fields[problem.row]);
  if (!row) return null;
  if (problem.control === 'name') return row.querySelector('.rs-fname');
  return row.querySelector('.rs-params input, .rs-params select') || row.querySelector('.rs-fname');
}

export function clearProblemLines() {
  for (const line of state.ui.details.querySelectorAll('.rs-problem')) line.remove();
}

// The title separator's problem line goes once either separator is edited.
export function clearTitleSeparatorProblem() {
  const line = state.ui.titleSepWrap.querySelector('.rs-problem');
  if (!line) return false;
  line.remove();
  return true;
}

// Brings every pattern's check up to date, then runs the check before Save; with `paint`,
// each problem is shown under its control. Each problem carries `control`, the node to focus.
export async function checkBeforeSave({ paint = false } = {}) {
  await settlePatternChecks();
  const problems = validateDraft(draftOf(state.form)).map((p) => ({ ...p, control: problemControl(p), where: p.control }));
  if (!paint) return problems;
  clearProblemLines();
  for (const p of problems) {
    const line = el('p', { className: 'rs-problem' }, `⚠ ${p.message}`);
    if (p.where === 'titleSeparator') state.ui.titleSepWrap.append(line);
    else if (p.where === 'addField') state.ui.fields.after(line);
    else {
      const row = state.rows.get(state.form.fields[p.row]);
      // The problem line says what the pattern's own note said: one of them is enough.
      const note = row.querySelector('.rs-pattern-note');
      if (note) note.hidden = true;
      row.append(line);
    }
  }
  return problems;
}
