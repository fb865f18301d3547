// CSV as RFC 4180 writes it (CR LF after every line), read leniently (any line ending, a leading BOM).

export interface CsvEncodeOptions {
  /**
   * Put "'" before a field that a spreadsheet would run as a formula ("=", "+", "-", "@", tab or CR first), unless
   * the field is a plain number. For files handed to other programs.
   */
  guardFormulas?: boolean;
}

const NUMBER = /^[+-]?(\d+\.?\d*|\.\d+)([eE][+-]?\d+)?$/;

function guard(field: string): string {
  if (!/^[=+\-@\t\r]/.test(field) || NUMBER.test(field)) return field;
  return "'" + field;
}

function encodeField(field: string, options: CsvEncodeOptions): string {
  const text = options.guardFormulas ? guard(field) : field;
  return /[",\r\n]/.test(text) ? `"${text.replace(/"/g, '""')}"` : text;
}

export function csvEncode(headers: string[], rows: string[][], options: CsvEncodeOptions = {}): string {
  const lines: string[] = [];
  if (headers.length) lines.push(headers.map((field) => encodeField(field, options)).join(','));
  for (const row of rows) {
    const padded = row.length < headers.length ? [...row, ...Array(headers.length - row.length).fill('')] : row;
    lines.push(padded.map((field) => encodeField(field, options)).join(','));
  }
  return lines.map((line) => line + '\r\n').join('');
}

export function csvDecode(input: string): { headers: string[]; rows: string[][] } {
  const text = input.startsWith('\uFEFF') ? input.slice(1) : input;
  const records: string[][] = [];
  let record: string[] = [];
  let field = '';
  let quoted = false;
  let fieldStart = true;
  let content = false;
  const endField = () => {
    record.push(field);
    field = '';
    fieldStart = true;
  };
  const endRecord = () => {
    endField();
    records.push(record);
    record = [];
    content = false;
  };
  for (let i = 0; i < text.length; i++) {
    const ch = text[i];
    if (quoted) {
      if (ch === '"') {
        if (text[i + 1] === '"') {
          field += '"';
          i++;
        } else {
          quoted = false;
        }
      } else {
        field += ch;
      }
      continue;
    }
    if (ch === '"' && fieldStart) {
      quoted = true;
      fieldStart = false;
      content = true;
    } else if (ch === ',') {
      endField();
      content = true;
    } else if (ch === '\r' || ch === '\n') {
      if (ch === '\r' && text[i + 1] === '\n') i++;
      endRecord();
    } else {
      field += ch;
      fieldStart = false;
      content = true;
    }
  }
  if (content || field || record.length) endRecord();
  const [headers = [], ...rest] = records;
  const rows = rest.map((row) => (row.length < headers.length ? [...row, ...Array(headers.length - row.length).fill('')] : row));
  return { headers, rows };
}
