// Whether a piece of text is one JSON value, checked without building it: a large recording is then
// handed on as its text and built only once, where it is used. The same pass finds where chosen
// members are, so a member's text is cut out without reading the text again.

const quote = 34;
const backslash = 92;
const comma = 44;
const colon = 58;
const openBrace = 123;
const closeBrace = 125;
const openBracket = 91;
const closeBracket = 93;

// Runs of a string's plain characters, and a whole number, matched where the reader stands.
// eslint-disable-next-line no-control-regex -- a string may not hold control characters
const plainRun = /[^"\\\u0000-\u001f]*/y;
const numberText = /-?(?:0|[1-9][0-9]*)(?:\.[0-9]+)?(?:[eE][+-]?[0-9]+)?/y;
const unicodeEscape = /u[0-9A-Fa-f]{4}/y;
// The characters a backslash may precede besides "u": " \ / b f n r t
const simpleEscapes = new Set([34, 92, 47, 98, 102, 110, 114, 116]);

// A whole object or list written without spaces, nested at most three deep and at most 64 items or
// members to each, matched in one step. A recording is mostly such small pieces (a frame, a pose, a
// position), which the reader then passes over at once instead of token by token; anything else
// (spaces, deeper or longer pieces, a fault) is read token by token.
const compactLimit = 63;
const compactString =
  '"[^"\\\\\\u0000-\\u001f]*(?:\\\\(?:["\\\\/bfnrt]|u[0-9A-Fa-f]{4})[^"\\\\\\u0000-\\u001f]*)*"';
const compactScalar = `(?:${compactString}|-?(?:0|[1-9][0-9]*)(?:\\.[0-9]+)?(?:[eE][+-]?[0-9]+)?|true|false|null)`;
const compactContainer = (item: string) =>
  `(?:\\[(?:${item}(?:,${item}){0,${compactLimit}})?\\]|\\{(?:${compactString}:${item}(?:,${compactString}:${item}){0,${compactLimit}})?\\})`;
const compactValue = (depth: number): string =>
  depth === 0 ? compactScalar : `(?:${compactScalar}|${compactContainer(compactValue(depth - 1))})`;
const compactPiece = new RegExp(compactContainer(compactValue(2)), "y");

/** The four characters JSON allows between its tokens. */
export const isJsonSpace = (code: number) => code === 32 || code === 9 || code === 10 || code === 13;

/** Where a value starts and ends in the text. */
export interface JsonSpan {
  start: number;
  end: number;
}

/** The text checked: the span of each path asked for (null when absent), and whether spaces occur. */
export interface JsonCheck {
  spans: (JsonSpan | null)[];
  /** Spaces, tabs or line breaks stand between tokens: the text is indented or spaced. */
  spaced: boolean;
}

/** A step along the paths asked for: its members by name, and the paths that end here or below. */
interface PathStep {
  members: Map<string, PathStep>;
  /** The path that ends at this step, or -1. */
  ends: number;
  /** Every path that ends at this step or below it: a new value here replaces what they found. */
  below: number[];
}

function pathSteps(paths: readonly (readonly string[])[]): PathStep {
  const root: PathStep = { members: new Map(), ends: -1, below: [] };
  paths.forEach((path, index) => {
    let step = root;
    root.below.push(index);
    for (const name of path) {
      let next = step.members.get(name);
      if (!next) {
        next = { members: new Map(), ends: -1, below: [] };
        step.members.set(name, next);
      }
      next.below.push(index);
      step = next;
    }
    step.ends = index;
  });
  return root;
}

/** A reader over `text` from `from` to `to`. */
class TextReader implements TokenReader {
  spaced = false;

  constructor(
    private readonly text: string,
    public at: number,
    private readonly to: number,
  ) {}

  peek(): number {
    return this.at < this.to ? this.text.charCodeAt(this.at) : -1;
  }

  space(): void {
    const start = this.at;
    while (isJsonSpace(this.peek())) this.at += 1;
    if (this.at > start) this.spaced = true;
  }

  is(code: number): boolean {
    if (this.peek() !== code) return false;
    this.at += 1;
    return true;
  }

  /** Moves past a match of the sticky `pattern` that ends within the text checked. */
  private match(pattern: RegExp): boolean {
    pattern.lastIndex = this.at;
    if (!pattern.test(this.text)) {
      pattern.lastIndex = 0;
      return false;
    }
    if (pattern.lastIndex > this.to) return false;
    this.at = pattern.lastIndex;
    return true;
  }

  string(): boolean {
    if (!this.is(quote)) return false;
    for (;;) {
      this.match(plainRun);
      const code = this.peek();
      if (code === quote) {
        this.at += 1;
        return true;
      }
      // A control character, or the end of the text.
      if (code !== backslash) return false;
      this.at += 1;
      if (simpleEscapes.has(this.peek())) this.at += 1;
      else if (!this.match(unicodeEscape)) return false;
    }
  }

  /** A number; one that runs on past the text checked is matched within it alone. */
  private number(): boolean {
    if (this.match(numberText)) return true;
    if (numberText.lastIndex <= this.to) return false;
    const within = this.text.slice(this.at, this.to);
    numberText.lastIndex = 0;
    if (!numberText.test(within)) return false;
    this.at += numberText.lastIndex;
    return true;
  }

  private word(word: string): boolean {
    if (this.at + word.length > this.to || !this.text.startsWith(word, this.at)) return false;
    this.at += word.length;
    return true;
  }

  /** A compact object or list (see `compactPiece`) that ends within the text checked. */
  compact(): boolean {
    compactPiece.lastIndex = this.at;
    let matched: boolean;
    try {
      matched = compactPiece.test(this.text);
    } catch {
      // The matcher ran out of room on a large piece, which is then read token by token.
      matched = false;
    }
    if (!matched || compactPiece.lastIndex > this.to) return false;
    this.at = compactPiece.lastIndex;
    return true;
  }

  /** A value that is no object or list. */
  scalar(): boolean {
    switch (this.peek()) {
      case quote:
        return this.string();
      case 116:
        return this.word("true");
      case 102:
        return this.word("false");
      case 110:
        return this.word("null");
      default:
        return this.number();
    }
  }

  /** A member's name and its colon, spaces around them included; the name's step when asked. */
  name(within: PathStep | null): PathStep | null | false {
    this.space();
    const start = this.at;
    if (!this.string()) return false;
    const end = this.at;
    this.space();
    if (!this.is(colon)) return false;
    if (within === null || within.members.size === 0) return null;
    const raw = this.text.slice(start + 1, end - 1);
    const name = raw.includes("\\") ? (JSON.parse(this.text.slice(start, end)) as string) : raw;
    return within.members.get(name) ?? null;
  }
}

/** What the walk over a JSON value needs of a reader: each step answers false at the first fault. */
interface TokenReader {
  at: number;
  readonly spaced: boolean;
  /** The code at the reader's place, or -1 at the end of what is checked. */
  peek(): number;
  space(): void;
  is(code: number): boolean;
  /** Passes over a whole object or list at once where the reader can; false leaves it to the walk. */
  compact(): boolean;
  scalar(): boolean;
  name(within: PathStep | null): PathStep | null | false;
}

/**
 * Walks one JSON value from the reader's place to `to`, with spaces around it allowed, and finds the
 * value at each of the paths: their spans and whether spaces occur, or undefined at a fault.
 */
function walkJson(
  reader: TokenReader,
  paths: readonly (readonly string[])[],
  to: number,
): JsonCheck | undefined {
  const spans: (JsonSpan | null)[] = paths.map(() => null);
  // The open objects and lists, innermost last: their closing bracket, their start and their step
  // along the paths. No recursion, so depth is no limit.
  const open: { closing: number; start: number; step: PathStep | null }[] = [];
  let step: PathStep | null = pathSteps(paths);
  for (;;) {
    // A value starts here; `step` is its place along the paths, if any.
    reader.space();
    const start = reader.at;
    if (step) for (const index of step.below) spans[index] = null;
    const opening = reader.peek();
    // No path leads inside the value: a compact one is passed over at once.
    const passed =
      (opening === openBrace || opening === openBracket) &&
      (step === null || step.members.size === 0) &&
      reader.compact();
    if (passed) {
      // The value ends below.
    } else if (reader.is(openBrace)) {
      reader.space();
      if (!reader.is(closeBrace)) {
        open.push({ closing: closeBrace, start, step });
        const named = reader.name(step);
        if (named === false) return undefined;
        step = named;
        continue;
      }
    } else if (reader.is(openBracket)) {
      reader.space();
      if (!reader.is(closeBracket)) {
        open.push({ closing: closeBracket, start, step });
        step = null;
        continue;
      }
    } else if (!reader.scalar()) return undefined;
    if (step && step.ends >= 0) spans[step.ends] = { start, end: reader.at };
    // A value ended: close what it ends, then the next member or item, or the end.
    for (;;) {
      reader.space();
      const innermost = open.at(-1);
      if (innermost === undefined) return reader.at === to ? { spans, spaced: reader.spaced } : undefined;
      if (reader.is(innermost.closing)) {
        open.pop();
        const closed = innermost.step;
        if (closed && closed.ends >= 0) spans[closed.ends] = { start: innermost.start, end: reader.at };
        continue;
      }
      if (!reader.is(comma)) return undefined;
      if (innermost.closing === closeBrace) {
        const named = reader.name(innermost.step);
        if (named === false) return undefined;
        step = named;
      } else step = null;
      break;
    }
  }
}

/**
 * Checks that `text` from `from` to `to` is exactly one JSON value, with spaces around it allowed,
 * and finds the value at each member path (["iwer", "frames"]: the member `frames` of the member
 * `iwer` of the top object), the last of equal names as `JSON.parse` keeps. Undefined when the text
 * is not JSON.
 */
export function checkJsonText(
  text: string,
  paths: readonly (readonly string[])[] = [],
  from = 0,
  to = text.length,
): JsonCheck | undefined {
  return walkJson(new TextReader(text, from, to), paths, to);
}

/** Whether `text` from `from` to `to` is exactly one JSON value, with spaces around it allowed. */
export function isJsonText(text: string, from = 0, to = text.length): boolean {
  return checkJsonText(text, [], from, to) !== undefined;
}

// The bytes that stand for themselves inside a string: printable ASCII but the quote and backslash.
const plainBytes = new Uint8Array(256);
for (let byte = 32; byte < 128; byte += 1) plainBytes[byte] = byte === quote || byte === backslash ? 0 : 1;
const isDigit = (byte: number) => byte >= 48 && byte <= 57;
const isHexDigit = (byte: number) =>
  isDigit(byte) || (byte >= 65 && byte <= 70) || (byte >= 97 && byte <= 102);
const isFollowing = (byte: number) => byte >= 0x80 && byte <= 0xbf;
const words = ["true", "false", "null"].map((word) => new TextEncoder().encode(word));

/** A reader over UTF-8 bytes, checking each character's encoding as it goes; it finds no paths. */
class ByteReader implements TokenReader {
  at = 0;
  spaced = false;
  private readonly end: number;

  constructor(private readonly bytes: Uint8Array) {
    this.end = bytes.length;
  }

  peek(): number {
    return this.at < this.end ? this.bytes[this.at] : -1;
  }

  space(): void {
    const start = this.at;
    while (this.at < this.end && isJsonSpace(this.bytes[this.at])) this.at += 1;
    if (this.at > start) this.spaced = true;
  }

  is(code: number): boolean {
    if (this.peek() !== code) return false;
    this.at += 1;
    return true;
  }

  compact(): boolean {
    return false;
  }

  // A character of two to four bytes whose first byte is at `at`, as UTF-8 allows (no overlong
  // form, no surrogate, nothing past U+10FFFF).
  private longCharacter(): boolean {
    const { bytes, at } = this;
    const first = bytes[at];
    const second = bytes[at + 1];
    let length: number;
    let secondOk: boolean;
    if (first >= 0xc2 && first <= 0xdf) [length, secondOk] = [2, isFollowing(second)];
    else if (first === 0xe0) [length, secondOk] = [3, second >= 0xa0 && second <= 0xbf];
    else if (first === 0xed) [length, secondOk] = [3, second >= 0x80 && second <= 0x9f];
    else if (first >= 0xe1 && first <= 0xef) [length, secondOk] = [3, isFollowing(second)];
    else if (first === 0xf0) [length, secondOk] = [4, second >= 0x90 && second <= 0xbf];
    else if (first === 0xf4) [length, secondOk] = [4, second >= 0x80 && second <= 0x8f];
    else if (first >= 0xf1 && first <= 0xf3) [length, secondOk] = [4, isFollowing(second)];
    else return false;
    if (!secondOk) return false;
    for (let i = 2; i < length; i += 1) if (!isFollowing(bytes[at + i])) return false;
    this.at += length;
    return true;
  }

  private string(): boolean {
    const { bytes, end } = this;
    if (!this.is(quote)) return false;
    for (;;) {
      let at = this.at;
      while (at < end && plainBytes[bytes[at]] === 1) at += 1;
      this.at = at;
      if (at >= end) return false;
      const byte = bytes[at];
      if (byte === quote) {
        this.at += 1;
        return true;
      }
      if (byte === backslash) {
        const escape = bytes[at + 1];
        if (escape === 117) {
          for (let i = 2; i < 6; i += 1) if (!isHexDigit(bytes[at + i])) return false;
          this.at += 6;
        } else if (simpleEscapes.has(escape)) this.at += 2;
        else return false;
      } else if (byte < 0x80 || !this.longCharacter()) return false;
    }
  }

  private digits(): boolean {
    const start = this.at;
    while (isDigit(this.bytes[this.at])) this.at += 1;
    return this.at > start;
  }

  private number(): boolean {
    const { bytes } = this;
    this.is(45);
    if (!this.is(48) && !this.digits()) return false;
    if (this.is(46) && !this.digits()) return false;
    if (bytes[this.at] === 101 || bytes[this.at] === 69) {
      this.at += 1;
      if (!this.is(43)) this.is(45);
      if (!this.digits()) return false;
    }
    return true;
  }

  scalar(): boolean {
    const { bytes, at } = this;
    const word = words.find((candidate) => candidate[0] === bytes[at]);
    if (!word) return bytes[at] === quote ? this.string() : this.number();
    for (let i = 1; i < word.length; i += 1) if (bytes[at + i] !== word[i]) return false;
    this.at += word.length;
    return true;
  }

  name(): null | false {
    this.space();
    if (!this.string()) return false;
    this.space();
    return this.is(colon) ? null : false;
  }
}

/**
 * Whether `bytes` are the UTF-8 of exactly one JSON value, with spaces around it allowed (a byte
 * order mark is none), checked without making them a string; and whether spaces occur between its
 * tokens. Undefined when they are not.
 */
export function checkJsonBytes(bytes: Uint8Array): { spaced: boolean } | undefined {
  const check = walkJson(new ByteReader(bytes), [], bytes.length);
  return check && { spaced: check.spaced };
}
