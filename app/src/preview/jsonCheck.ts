// Whether a piece of text is one JSON value, checked without building it: a large recording is then
// handed on as its text and built only once, where it is used.

import { isJsonSpace } from "./jsonMemberText";

const quote = 34;
const backslash = 92;
const comma = 44;
const colon = 58;
const openBrace = 123;
const closeBrace = 125;
const openBracket = 91;
const closeBracket = 93;
const minus = 45;
const plus = 43;
const dot = 46;

const isDigit = (code: number) => code >= 48 && code <= 57;
const isHex = (code: number) => isDigit(code) || (code >= 65 && code <= 70) || (code >= 97 && code <= 102);
// The characters a backslash may precede besides "u": " \ / b f n r t
const simpleEscapes = new Set([34, 92, 47, 98, 102, 110, 114, 116]);

/** A reader over `text` from `from` to `to`; each step answers false at the first fault. */
class Checker {
  constructor(
    private readonly text: string,
    public at: number,
    private readonly to: number,
  ) {}

  private code(): number {
    return this.at < this.to ? this.text.charCodeAt(this.at) : -1;
  }

  space(): void {
    while (isJsonSpace(this.code())) this.at += 1;
  }

  is(code: number): boolean {
    if (this.code() !== code) return false;
    this.at += 1;
    return true;
  }

  private digits(): boolean {
    const start = this.at;
    while (isDigit(this.code())) this.at += 1;
    return this.at > start;
  }

  string(): boolean {
    if (!this.is(quote)) return false;
    for (;;) {
      const code = this.code();
      if (code === quote) {
        this.at += 1;
        return true;
      }
      if (code < 32) return false; // also the end of the text
      if (code !== backslash) this.at += 1;
      else if (simpleEscapes.has(this.text.charCodeAt(this.at + 1))) this.at += 2;
      else if (this.text.charCodeAt(this.at + 1) !== 117) return false;
      else {
        for (let digit = 2; digit < 6; digit += 1) {
          if (this.at + digit >= this.to || !isHex(this.text.charCodeAt(this.at + digit))) return false;
        }
        this.at += 6;
      }
    }
  }

  private word(word: string): boolean {
    if (this.at + word.length > this.to || !this.text.startsWith(word, this.at)) return false;
    this.at += word.length;
    return true;
  }

  private number(): boolean {
    this.is(minus);
    if (!this.is(48) && !this.digits()) return false;
    if (this.is(dot) && !this.digits()) return false;
    if (this.is(101) || this.is(69)) {
      if (!this.is(plus)) this.is(minus);
      if (!this.digits()) return false;
    }
    return true;
  }

  /** A value that is no object or list. */
  scalar(): boolean {
    switch (this.code()) {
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

  /** A member's name and its colon, spaces around them included. */
  name(): boolean {
    this.space();
    if (!this.string()) return false;
    this.space();
    return this.is(colon);
  }
}

/** Whether `text` from `from` to `to` is exactly one JSON value, with spaces around it allowed. */
export function isJsonText(text: string, from = 0, to = text.length): boolean {
  const reader = new Checker(text, from, to);
  // The open objects and lists, innermost last, by their closing bracket; no recursion, so depth
  // is no limit.
  const open: number[] = [];
  for (;;) {
    // A value starts here.
    reader.space();
    if (reader.is(openBrace)) {
      reader.space();
      if (!reader.is(closeBrace)) {
        open.push(closeBrace);
        if (!reader.name()) return false;
        continue;
      }
    } else if (reader.is(openBracket)) {
      reader.space();
      if (!reader.is(closeBracket)) {
        open.push(closeBracket);
        continue;
      }
    } else if (!reader.scalar()) return false;
    // A value ended: close what it ends, then the next member or item, or the end of the text.
    for (;;) {
      reader.space();
      const closing = open.at(-1);
      if (closing === undefined) return reader.at === to;
      if (reader.is(closing)) {
        open.pop();
        continue;
      }
      if (!reader.is(comma)) return false;
      if (closing === closeBrace && !reader.name()) return false;
      break;
    }
  }
}
