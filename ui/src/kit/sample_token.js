// The sample value of one field of a standard: what the editor's live example shows and what
// the layout builder's preview names are made of, before any letter case.

const MONTHS = ['Jan', 'Feb', 'Mar', 'Apr', 'May', 'Jun', 'Jul', 'Aug', 'Sep', 'Oct', 'Nov', 'Dec'];
const pad2 = (n) => String(n).padStart(2, '0');

// A date pattern written out for `date`. The tokens are replaced in a fixed order, so "YY"
// never eats half of a "YYYY" and "MM" never half of a "MMM".
export function formatDatePattern(pattern, date = new Date()) {
  const year = String(date.getFullYear()).padStart(4, '0');
  return String(pattern)
    .split('YYYY').join(year)
    .split('YY').join(year.slice(-2))
    .split('MMM').join(MONTHS[date.getMonth()])
    .split('MM').join(pad2(date.getMonth() + 1))
    .split('DD').join(pad2(date.getDate()));
}

function wholeDigits(value) {
  const n = Number(value);
  return Number.isFinite(n) ? Math.trunc(n) : 0;
}

// The sample token of one field for the live example, before any letter case.
export function sampleToken(field, today = new Date()) {
  const kind = (field && field.kind) || { type: 'text' };
  const name = field && typeof field.name === 'string' ? field.name : '';
  switch (kind.type) {
    case 'literal': return kind.value ? String(kind.value) : 'TEXT';
    case 'enum': return Array.isArray(kind.allowed) && kind.allowed.length > 0 ? String(kind.allowed[0]) : 'A';
    case 'sequence': {
      const d = Math.max(1, wholeDigits(kind.digits));
      return '101'.slice(-d).padStart(d, '0');
    }
    case 'revision': {
      const prefix = typeof kind.prefix === 'string' ? kind.prefix : 'Rev';
      if (kind.letters !== false) return `${prefix}A`;
      const d = Math.max(1, wholeDigits(kind.digits));
      return prefix + '1'.padStart(d, '0');
    }
    case 'date': return formatDatePattern(kind.pattern ? kind.pattern : 'YYYY-MM-DD', today);
    case 'regex': return name || 'value';
    default: return name || 'Name';
  }
}
