// The standard editor's rules that need no document: the form's model of a standard and the
// standard read from it, the new-standard default, the sample tokens of the live example, the
// check run before Save and the texts of the messages, the New menu, Export and the AI drafts.
// Kept apart from the DOM so they can be tested on their own.
import { sampleToken } from '../../kit/sample_token.js';
import { countText, quoted } from '../../kit/format.js';

export const CASES = [
  { value: 'asis', label: 'as-is' },
  { value: 'lower', label: 'lower' },
  { value: 'upper', label: 'UPPER' },
  { value: 'title', label: 'Title' },
];

export const TITLE_CASES = [
  { value: 'asis', label: 'as-is (preserve)' },
  { value: 'lower', label: 'lower' },
  { value: 'upper', label: 'UPPER' },
  { value: 'title', label: 'Title' },
];

export const KIND_GROUPS = [
  { label: 'Pick / fixed', kinds: [{ type: 'enum', label: 'Pick from a list' }, { type: 'literal', label: 'Fixed word' }] },
  { label: 'Numbers & dates', kinds: [{ type: 'sequence', label: 'Number (zero-padded)' }, { type: 'revision', label: 'Revision' }, { type: 'date', label: 'Date' }] },
  { label: 'Free-form', kinds: [{ type: 'text', label: 'Any text' }, { type: 'regex', label: 'Pattern (regex)' }] },
];

// Each hint is a list of pieces; a piece in { mono } is set in the monospace style.
export const KIND_HINTS = {
  enum: ['Must be one of a short list you set — e.g. ', { mono: 'A, S, M, E' }, '.'],
  literal: ['A fixed word that must appear exactly — e.g. a company or project prefix.'],
  sequence: ['A zero-padded number — 4 digits gives ', { mono: '0101' }, '.'],
  revision: ['A revision marker like ', { mono: 'RA' }, ' or ', { mono: 'R01' }, ', with an optional prefix.'],
  date: ['A date in a format you choose — e.g. ', { mono: 'YYYY-MM-DD' }, '.'],
  text: ['Any characters — a free part with no fixed format.'],
  regex: ['Matches a regular-expression pattern you write. Advanced.'],
};

// The New menu's ways to start a standard, in order.
export const METHODS = [
  { key: 'template', title: 'A template', line: 'Pick a common naming shape and tweak it.' },
  { key: 'folder', title: 'A folder', line: 'Reverse-engineer the convention your files already use.' },
  { key: 'examples', title: 'Example names', line: 'Paste a few filenames that are already named correctly.' },
  { key: 'ai', title: 'Plain English', line: 'Describe the standard in a sentence.' },
  { key: 'memo', title: 'A memo', line: 'Paste your firm’s naming-standard document.' },
];

export const DATE_PRESETS = ['YYYY-MM-DD', 'YYYYMMDD', 'DD-MMM-YY', 'YYMMDD'];

export const STANDARD_INFO = [
  {
    name: 'ISO 19650 (UK) file naming — AEC(UK) protocol',
    badge: 'Preset',
    text: 'ISO 19650 (UK) file naming, built from the free AEC(UK) BIM protocol. Discipline (Role) and document Type codes are built in, and an optional free-text title after the codes is recognized — so it’s ready to audit.',
    disclaimer: 'Not affiliated with or endorsed by ISO or BSI.',
  },
  {
    name: 'NCS-compatible Sheet Identification (U.S. National CAD Standard — UDS Module 1)',
    badge: 'Template',
    text: 'Structured to the U.S. National CAD Standard sheet-identification format (discipline + sheet number). Common discipline letters and sheet-type codes are included; add your project’s Level-2 codes if you use them.',
    disclaimer: 'Not affiliated with or endorsed by NIBS, AIA, or CSI.',
  },
  {
    name: 'EPC / plant document number (editable template)',
    badge: 'Template',
    text: 'The common EPC / process-plant document-number structure (oil & gas, power, chemicals, mining, water…). Common Discipline and Document-Type codes are pre-filled — trim or extend them to match your project.',
    disclaimer: '',
  },
];

export const BADGE_TIPS = {
  Preset: 'Ready-to-use standard preset.',
  Template: 'Editable starting point — tailor the codes to your project.',
};

export const EMPTY_LIST_NOTE = 'This template has empty value lists — add allowed values below, or every matching file is flagged for review (that’s expected for a starting-point template).';

export function blankRuleset() {
  return {
    name: 'Untitled standard',
    separator: '-',
    fields: [{ name: 'Name', kind: { type: 'text' }, case: 'lower', optional: false }],
    lowercase_ext: true,
    allowed_ext: [],
    apply_ext: [],
    ignore: ['*.bak', '*.tmp', '~$*', 'Thumbs.db', '.DS_Store', '*.dwl', '*.dwl2', '*.sv$'],
    transforms: [],
    title: null,
  };
}

// The parameters a field row starts with for each kind when nothing was typed for it yet.
export function defaultParams(type) {
  switch (type) {
    case 'literal': return { value: '' };
    case 'enum': return { allowed: [] };
    case 'sequence': return { digits: 3 };
    case 'revision': return { prefix: 'Rev', letters: true, digits: 2 };
    case 'regex': return { pattern: '' };
    case 'date': return { pattern: 'YYYY-MM-DD' };
    default: return {};
  }
}

// Comma lists of the editor: items trimmed, empty ones dropped; extensions also lose one
// leading "." (letter case is left to the core).
export function splitList(text) {
  return String(text ?? '').split(',').map((s) => s.trim()).filter((s) => s !== '');
}

export function splitExtensions(text) {
  return splitList(text).map((s) => (s.startsWith('.') ? s.slice(1) : s)).filter((s) => s !== '');
}

export function liveSeparator(separator) {
  return separator === undefined || separator === null || separator === '' ? '-' : String(separator);
}

const WORD_CHAR = /[\p{L}\p{N}_]/u;

// Title case of the example: the first word character after every word boundary is
// upper-cased and the rest is left as it is.
export function titleCase(text) {
  let out = '';
  let prevWord = false;
  for (const ch of String(text)) {
    const isWord = WORD_CHAR.test(ch);
    out += isWord && !prevWord ? ch.toUpperCase() : ch;
    prevWord = isWord;
  }
  return out;
}

export function applyCase(text, letterCase) {
  if (letterCase === 'upper') return String(text).toUpperCase();
  if (letterCase === 'lower') return String(text).toLowerCase();
  if (letterCase === 'title') return titleCase(text);
  return String(text);
}

const CASED_KINDS = new Set(['text', 'enum', 'regex']);

// The example name of a standard: its sample tokens joined by the separator, the sample
// title and the first allowed extension. "—" when no field gives a token.
export function buildExampleName(ruleset, today = new Date()) {
  const sep = liveSeparator(ruleset.separator);
  const tokens = [];
  for (const field of ruleset.fields || []) {
    let token = sampleToken(field, today);
    if (CASED_KINDS.has(field.kind && field.kind.type)) token = applyCase(token, field.case);
    if (token !== '') tokens.push(token);
  }
  if (tokens.length === 0) return '—';
  let name = tokens.join(sep);
  const title = ruleset.title;
  if (title && title.separator) name += title.separator + applyCase('Floor plan', title.case);
  let ext = Array.isArray(ruleset.allowed_ext) && ruleset.allowed_ext.length > 0 ? ruleset.allowed_ext[0] : 'dwg';
  if (ruleset.lowercase_ext) ext = ext.toLowerCase();
  return `${name}.${ext}`;
}

// The tag after the example name: "" for "—", then the first of: problems, a pattern field
// (the page cannot judge it), compliant.
export function exampleState(example, problemCount, fields) {
  if (example === '—') return { tag: '', compliant: false };
  if (problemCount > 0) return { tag: 'sample only — has fields to fix', compliant: false };
  if ((fields || []).some((f) => f.kind && f.kind.type === 'regex')) {
    return { tag: 'approximate — test a real name below', compliant: false };
  }
  return { tag: '✓ compliant', compliant: true };
}

// The smallest standard that holds one pattern field, for asking the core whether the
// pattern compiles.
export function patternProbe(label, pattern) {
  return {
    name: label, separator: '-', lowercase_ext: false, allowed_ext: [], apply_ext: [], ignore: [], transforms: [], title: null,
    fields: [{ name: label, kind: { type: 'regex', pattern }, case: 'asis', optional: false }],
  };
}

// The engine's own words from the core's refusal ("field 'X': invalid regex: missing )").
export function patternEngineMessage(error) {
  const text = String(error ?? '');
  const at = text.indexOf('invalid regex: ');
  return at >= 0 ? text.slice(at + 'invalid regex: '.length) : text;
}

export function fieldLabel(name, index) {
  const trimmed = String(name ?? '').trim();
  return trimmed || `Field ${index + 1}`;
}

// The check run before Save. `draft` is what the controls hold:
//   { separator, fields: [{ name, type, literal, allowed: [...], pattern, patternError, datePattern, digits }],
//     titleOn, titleSeparator }
// where `digits` is the sequence digits text as typed. Returns the problems in screen order,
// each { row (index or -1), control ('param' | 'name' | 'titleSeparator' | 'addField'), message }.
// Whether a pattern compiles is the core's answer (its engine's syntax is not the browser's):
// `patternError` carries the engine's message when the core refused the field's pattern.
export function validateDraft(draft) {
  const sep = liveSeparator(draft.separator);
  const fields = draft.fields || [];
  const problems = [];
  const rowProblem = new Array(fields.length).fill(null);
  fields.forEach((f, i) => {
    const label = fieldLabel(f.name, i);
    let message = null;
    switch (f.type) {
      case 'enum': {
        const allowed = f.allowed || [];
        if (allowed.length === 0) message = `List the values “${label}” accepts (e.g. A, S, M), or change its type.`;
        else if (allowed.some((v) => v.includes(sep))) message = `A value in “${label}” contains the separator “${sep}”, so it can never match. Use values without “${sep}”, or change the separator.`;
        break;
      }
      case 'literal': {
        const value = String(f.literal ?? '').trim();
        if (value === '') message = `Type the fixed text “${label}” must contain, or remove the field.`;
        else if (value.includes(sep)) message = `The fixed text in “${label}” contains the separator “${sep}”, so it can never match. Use text without “${sep}”, or change the separator.`;
        break;
      }
      case 'regex':
        if (String(f.pattern ?? '').trim() === '') message = `Enter a pattern for “${label}” (e.g. ^[A-Z]\\d{3}$), or change its type.`;
        else if (f.patternError) message = `“${label}” pattern isn’t valid: ${f.patternError}`;
        break;
      case 'date':
        if (String(f.datePattern ?? '').trim() === '') message = `Enter a date format for “${label}” (e.g. YYYY-MM-DD).`;
        break;
      case 'sequence': {
        const text = String(f.digits ?? '').trim();
        if (!/^\d+$/.test(text) || Number(text) < 1) message = `Use at least 1 digit for the zero-padded number “${label}”.`;
        break;
      }
      default: break;
    }
    if (message) rowProblem[i] = { row: i, control: 'param', message };
  });
  const counts = new Map();
  for (const f of fields) {
    const name = String(f.name ?? '').trim();
    if (name) counts.set(name, (counts.get(name) || 0) + 1);
  }
  fields.forEach((f, i) => {
    if (rowProblem[i]) return;
    const name = String(f.name ?? '').trim();
    if (name && counts.get(name) > 1) {
      rowProblem[i] = { row: i, control: 'name', message: `Another field is also named “${name}” — give each field a unique name.` };
    }
  });
  for (const p of rowProblem) if (p) problems.push(p);
  if (draft.titleOn) {
    const titleSep = draft.titleSeparator ? draft.titleSeparator : '_';
    if (titleSep === sep) {
      problems.push({ row: -1, control: 'titleSeparator', message: `The title separator must differ from the field separator “${sep}”.` });
    }
  }
  if (fields.length === 0 && !draft.titleOn) {
    problems.push({ row: -1, control: 'addField', message: 'Add at least one field — a standard with no fields and no title matches nothing.' });
  }
  return problems;
}

export function saveSummary(problems) {
  return problems.length === 1 ? problems[0].message : `Fix ${problems.length} highlighted fields before saving.`;
}

// The file name offered by Export: runs of characters that file systems refuse become one
// "-", blanks at the ends go, and an empty result falls back on "standard".
export function suggestExportName(name) {
  const cleaned = String(name ?? '').replace(/[\\/:*?"<>|]+/g, '-').trim();
  return `${cleaned || 'standard'}.dvstd`;
}

// The example names pasted for learning: one per line (LF or CR LF), trimmed, blanks dropped.
export function splitExampleLines(text) {
  return String(text ?? '').split(/\r?\n/).map((s) => s.trim()).filter((s) => s !== '');
}

// The spoken summary of one tester answer.
export function testerAnnouncement(name, check) {
  const reason = check && check.reason ? ` ${check.reason}` : '';
  switch (check && check.status) {
    case 'compliant': return `${name}: already compliant.`;
    case 'fix': return `${name}: would be renamed to ${check.new_name}.${reason}`;
    case 'review': return `${name}: needs review.${reason}`;
    default: return `${name}: ignored.${reason}`;
  }
}

// The time sent with an export: ISO 8601 in UTC with milliseconds and a trailing Z.
export function exportStamp(date = new Date()) {
  return date.toISOString();
}

export function deepCopy(value) {
  return JSON.parse(JSON.stringify(value));
}

// ---------------------------------------------------------------- the form's model

// The form's model of one standard: every control's value as the user typed it (lists as the
// comma text, numbers as text), so the form is drawn from it and the standard sent to the
// core is read from it, never from the controls. A field keeps the parameters typed for each
// kind it has shown, so switching its kind away and back restores them; `verdict` is the
// core's last answer on its pattern ({ pattern, error }).
export function emptyForm() {
  return {
    name: '', separator: '', allowedExt: '', lowercaseExt: false, applyExt: '', ignore: '',
    titleOn: false, titleSeparator: '', titleCase: 'asis', titleOptional: false, fields: [], transforms: [],
  };
}

// The controls' values of a kind, as text, from a stored kind.
export function paramsFromKind(kind) {
  const k = kind || { type: 'text' };
  switch (k.type) {
    case 'literal': return { value: String(k.value ?? '') };
    case 'enum': return { allowed: (k.allowed || []).join(', ') };
    case 'sequence': return { digits: String(k.digits ?? 3) };
    case 'revision': return {
      prefix: typeof k.prefix === 'string' ? k.prefix : 'Rev',
      style: k.letters === false ? 'numeric' : 'letters',
      digits: k.letters === false ? String(k.digits ?? 2) : '2',
    };
    case 'regex': return { pattern: String(k.pattern ?? '') };
    case 'date': return { pattern: String(k.pattern ?? '') };
    default: return {};
  }
}

export function defaultControlParams(type) {
  return paramsFromKind({ type, ...defaultParams(type) });
}

// The parameters the field's controls show for its kind: those typed for it, over the defaults.
export function paramsOf(field) {
  return { ...defaultControlParams(field.type), ...(field.params[field.type] || {}) };
}

export function fieldOf(field) {
  const f = field || { name: '', kind: { type: 'text' }, case: 'asis', optional: false };
  const type = f.kind && f.kind.type ? f.kind.type : 'text';
  return {
    name: f.name || '',
    type,
    params: { [type]: paramsFromKind(f.kind) },
    case: CASES.some((c) => c.value === f.case) ? f.case : 'asis',
    optional: Boolean(f.optional),
    verdict: null,
  };
}

export function transformOf(transform) {
  const t = transform || { find: '', replace: '', all: false };
  return { find: t.find || '', replace: t.replace || '', all: Boolean(t.all) };
}

export function formOf(ruleset) {
  const r = ruleset || blankRuleset();
  const title = r.title || null;
  return {
    name: r.name || '',
    separator: r.separator ? r.separator : '-',
    allowedExt: (r.allowed_ext || []).join(', '),
    lowercaseExt: Boolean(r.lowercase_ext),
    applyExt: (r.apply_ext || []).join(', '),
    ignore: (r.ignore || []).join(', '),
    titleOn: Boolean(title),
    titleSeparator: title ? (title.separator ? title.separator : '_') : '',
    titleCase: title && title.case ? title.case : 'asis',
    titleOptional: Boolean(title && title.optional),
    fields: (r.fields || []).map(fieldOf),
    transforms: (r.transforms || []).map(transformOf),
  };
}

function wholeOrZero(text) {
  const t = String(text ?? '').trim();
  const n = Number(t);
  return t !== '' && Number.isFinite(n) && n > 0 ? Math.trunc(n) : 0;
}

export function kindOf(field) {
  const type = field.type;
  const p = paramsOf(field);
  switch (type) {
    case 'literal': return { type, value: p.value.trim() };
    case 'enum': return { type, allowed: splitList(p.allowed) };
    case 'sequence': return { type, digits: wholeOrZero(p.digits) };
    case 'revision': {
      const numeric = p.style === 'numeric';
      return { type, prefix: p.prefix, letters: !numeric, digits: numeric ? wholeOrZero(p.digits) : 0 };
    }
    case 'regex': return { type, pattern: p.pattern };
    case 'date': return { type, pattern: p.pattern.trim() };
    default: return { type: 'text' };
  }
}

// The standard the form holds, as the core takes it (its keys in this order), or null before
// the form holds one.
export function rulesetOf(form) {
  if (!form) return null;
  return {
    name: form.name.trim(),
    separator: liveSeparator(form.separator),
    fields: form.fields.map((f) => ({ name: f.name.trim(), kind: kindOf(f), case: f.case, optional: f.optional })),
    lowercase_ext: form.lowercaseExt,
    allowed_ext: splitExtensions(form.allowedExt),
    apply_ext: splitExtensions(form.applyExt),
    ignore: splitList(form.ignore),
    transforms: form.transforms
      .map((t) => ({ find: t.find, replace: t.replace, all: t.all }))
      .filter((t) => t.find.trim() !== ''),
    title: form.titleOn ? {
      name: 'Title',
      separator: form.titleSeparator || '_',
      case: form.titleCase || 'asis',
      optional: form.titleOptional,
    } : null,
  };
}

// The core's message on the field's pattern as it stands: '' when it compiles, null when it
// has not been checked yet (or is blank).
export function patternErrorOf(field) {
  const pattern = field.params.regex ? String(field.params.regex.pattern ?? '').trim() : null;
  if (field.type !== 'regex' || pattern === null || !field.verdict || field.verdict.pattern !== pattern) return null;
  return field.verdict.error;
}

// What the check before Save judges (validateDraft's `draft`), from the form.
export function draftOf(form) {
  return {
    separator: form.separator,
    titleOn: form.titleOn,
    titleSeparator: form.titleSeparator,
    fields: form.fields.map((f) => {
      const p = paramsOf(f);
      return {
        name: f.name,
        type: f.type,
        literal: p.value,
        allowed: f.type === 'enum' ? splitList(p.allowed) : [],
        pattern: p.pattern,
        patternError: f.type === 'regex' ? patternErrorOf(f) : null,
        datePattern: p.pattern,
        digits: p.digits,
      };
    }),
  };
}

// Moves the item at `from` to index `to` of the list (in place).
export function moveItem(list, from, to) {
  if (from === to || from < 0 || from >= list.length) return;
  const [item] = list.splice(from, 1);
  list.splice(Math.max(0, Math.min(to, list.length)), 0, item);
}

// ---------------------------------------------------------------- message texts


export function discardQuestion(name) {
  return `You have unsaved edits to ${quoted(name || 'this standard')}. Switching away will lose them.`;
}

// Revert's question. `draftName` is null while the edits are the saved standard's own; a
// loaded draft (a template, a learned or AI standard, a blank one) is named as what is thrown
// away, beside the saved standard that comes back.
export function revertQuestion(savedName, draftName) {
  if (draftName === null) return `Discard your edits to ${quoted(savedName)} and reload the saved version?`;
  const draft = String(draftName).trim();
  return draft
    ? `Discard the draft ${quoted(draft)} and reload the saved ${quoted(savedName)}?`
    : `Discard this draft and reload the saved ${quoted(savedName)}?`;
}

// ---------------------------------------------------------------- the AI drafts' texts

// "Drawing-Sheet-Rev": the field names joined by the standard's separator.
export function memoSummary(ruleset) {
  const fields = Array.isArray(ruleset && ruleset.fields) ? ruleset.fields : [];
  if (fields.length === 0) return '(no fields)';
  const separator = ruleset.separator ? String(ruleset.separator) : '-';
  return fields.map((f) => {
    if (f && f.name) return String(f.name);
    const type = f && f.kind && f.kind.type;
    return type ? String(type) : 'field';
  }).join(separator);
}

export function memoNoteLines(result) {
  const notes = Array.isArray(result && result.notes) ? result.notes.map(String) : [];
  const skipped = Array.isArray(result && result.skipped) ? result.skipped : [];
  return [
    ...notes.map((text) => ({ text, problem: false })),
    ...skipped.map((s) => ({ text: `Couldn't use "${String(s.name)}": ${String(s.reason)}`, problem: true })),
  ];
}

export function draftCountText(n) {
  return `Drafted ${countText(n, 'standard', 'standards')} — review the assumptions, then load one to edit & save.`;
}
