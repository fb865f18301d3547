// "$" math as people write it beside prices and shell variables. Inline math opened by a single "$" needs a
// non-space after the opening sign, a non-space before the closing one and no digit right after it, so
// "Pay $5 or $10" stays text; and no math span runs across a code span or into a link's address.
// Display math ("$$" blocks) is the toolkit's own.

import { mathFromMarkdown, mathToMarkdown, type InlineMath } from 'mdast-util-math';
import type { Handle, Options as ToMarkdownExtension, State as ToMarkdownState } from 'mdast-util-to-markdown';
import { codeText } from 'micromark-core-commonmark';
import { math } from 'micromark-extension-math';
import type { Code, Construct, Extension, State, Token, TokenizeContext } from 'micromark-util-types';
import type { Processor } from 'unified';

const DOLLAR = 36;
const BACKTICK = 96;
const SPACE = 32;
const OPEN_PAREN = 40;
const CLOSE_BRACKET = 93;

// micromark codes: null is the end, -5 to -3 line endings, -2 a tab, -1 a virtual space.
const isLineEnding = (code: Code): boolean => code !== null && code < -2;
const isWhitespace = (code: Code): boolean => code === null || code < 0 || code === SPACE;
const isDigit = (code: Code): boolean => code !== null && code >= 48 && code <= 57;

const toolkitMath = math();
const base = (toolkitMath.text as Record<number, Construct>)[DOLLAR];

function tokenizeMathText(this: TokenizeContext, effects: Parameters<Construct['tokenize']>[0], ok: State, nok: State): State {
  let sizeOpen = 0;
  let size = 0;
  let sequence: Token;
  // The last character of the content so far, to tell a closing sign from a price.
  let last: Code = null;

  const start: State = (code) => {
    effects.enter('mathText');
    effects.enter('mathTextSequence');
    return sequenceOpen(code);
  };

  const sequenceOpen: State = (code) => {
    if (code === DOLLAR) {
      effects.consume(code);
      sizeOpen++;
      return sequenceOpen;
    }
    effects.exit('mathTextSequence');
    if (sizeOpen === 1 && isWhitespace(code)) return nok(code);
    return between(code);
  };

  const between: State = (code) => {
    if (code === null) return nok(code);
    if (code === DOLLAR) {
      sequence = effects.enter('mathTextSequence');
      size = 0;
      return sequenceClose(code);
    }
    if (code === SPACE) {
      effects.enter('space');
      effects.consume(code);
      effects.exit('space');
      last = code;
      return between;
    }
    if (isLineEnding(code)) {
      effects.enter('lineEnding');
      effects.consume(code);
      effects.exit('lineEnding');
      last = code;
      return between;
    }
    effects.enter('mathTextData');
    return data(code);
  };

  const consumeData: State = (code) => {
    effects.consume(code);
    last = code;
    return data;
  };

  const data: State = (code) => {
    if (code === null || code === SPACE || code === DOLLAR || isLineEnding(code)) {
      effects.exit('mathTextData');
      return between(code);
    }
    // A code span starting inside would be cut in two; "](" is a link's address.
    if (code === BACKTICK && last !== BACKTICK) return effects.check(codeText, nok, consumeData)(code);
    if (code === OPEN_PAREN && last === CLOSE_BRACKET) return nok(code);
    return consumeData(code);
  };

  const sequenceClose: State = (code) => {
    if (code === DOLLAR) {
      effects.consume(code);
      size++;
      return sequenceClose;
    }
    if (size === sizeOpen && (sizeOpen > 1 || (!isWhitespace(last) && !isDigit(code)))) {
      effects.exit('mathTextSequence');
      effects.exit('mathText');
      return ok(code);
    }
    // Not a closing sequence: the signs are content.
    sequence.type = 'mathTextData';
    last = DOLLAR;
    return data(code);
  };

  return start;
}

const mathText: Construct = { name: 'mathText', tokenize: tokenizeMathText, resolve: base.resolve, previous: base.previous };

export const pageMathSyntax: Extension = { flow: toolkitMath.flow, text: { [DOLLAR]: mathText } };

/** Writes inline math so that the reader above takes it back: two signs where one would read as a price. */
const writeInlineMath: Handle = (node: InlineMath, _parent, state: ToMarkdownState, info) => {
  let value = node.value || '';
  const single = value !== '' && !/^\s|\s$/.test(value) && !/^\d/.test(info.after);
  let size = single ? 1 : 2;
  while (new RegExp('(^|[^$])' + '\\$'.repeat(size) + '([^$]|$)').test(value)) size++;
  if (/[^ \r\n]/.test(value) && ((/^[ \r\n]/.test(value) && /[ \r\n]$/.test(value)) || /^\$|\$$/.test(value))) value = ' ' + value + ' ';
  // Line endings could start blocks; they read as spaces anyway.
  for (const pattern of state.unsafe) {
    if (!pattern.atBreak) continue;
    const expression = state.compilePattern(pattern);
    let match: RegExpExecArray | null;
    while ((match = expression.exec(value))) {
      let position = match.index;
      if (value.codePointAt(position) === 10 && value.codePointAt(position - 1) === 13) position--;
      value = value.slice(0, position) + ' ' + value.slice(match.index + 1);
    }
  }
  const signs = '$'.repeat(size);
  return signs + value + signs;
};
const inlineMath = Object.assign(writeInlineMath, { peek: () => '$' });

const toMarkdown: ToMarkdownExtension = { ...mathToMarkdown(), handlers: { ...mathToMarkdown().handlers, inlineMath } };

/** The unified plugin: parse and print "$" and "$$" math as above. */
export function pageMath(this: Processor): void {
  const data = this.data() as {
    micromarkExtensions?: Extension[];
    fromMarkdownExtensions?: unknown[];
    toMarkdownExtensions?: ToMarkdownExtension[];
  };
  (data.micromarkExtensions ??= []).push(pageMathSyntax);
  (data.fromMarkdownExtensions ??= []).push(mathFromMarkdown());
  (data.toMarkdownExtensions ??= []).push(toMarkdown);
}
