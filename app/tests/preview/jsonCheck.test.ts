import { describe, expect, it } from "vitest";
import { checkJsonBytes, checkJsonText, isJsonText } from "../../src/preview/jsonCheck";

const parses = (text: string) => {
  try {
    JSON.parse(text);
    return true;
  } catch {
    return false;
  }
};

// Texts JSON.parse takes or refuses, each to be judged as it judges it.
const judged = [
  '{"a":[1,2,{"b":"x\\"y"}],"c":-0.5e+3}',
  " \n[ ]\t",
  "{}",
  '""',
  "0",
  "-0.0e-0",
  "1E5",
  "true",
  "null",
  '"\\u00e9\\n\\/"',
  '"é and ☃"',
  '{"a":{"b":{"c":[[[]]]}}}',
  "[1,]",
  '{"a":1,}',
  "[,1]",
  "01",
  "1.",
  ".5",
  "-",
  "+1",
  "1e",
  "NaN",
  '"\\x"',
  '"\\u12G4"',
  '"\\u12"',
  '"a\u0001"',
  '"open',
  '{"a" 1}',
  '{"a":}',
  "{1:2}",
  "{'a':1}",
  "tru",
  "nulls",
  "{}x",
  "[1 2]",
  "[}",
  '{"a":1]',
  "[[1]",
  "",
  "   ",
];

/** The one-character changes to a compact recording that `judge` judges otherwise than JSON.parse. */
function misjudgedChanges(judge: (text: string) => boolean): string[] {
  const text =
    '{"format":"x","frames":[{"t":0,"head":{"position":[0,1.6,-0.5e2],"on":true},"n":"a\\"b"},{}]}';
  const faults: string[] = [];
  for (let at = 0; at < text.length; at += 1) {
    for (const put of ["", " ", ",", "]", "}", '"', "0", "\u0001", "é"]) {
      const changed = text.slice(0, at) + put + text.slice(at + 1);
      if (judge(changed) !== parses(changed)) faults.push(changed);
    }
  }
  return faults;
}

describe("isJsonText", () => {
  // Each text is judged as JSON.parse judges it.
  it.each(judged)("%j", (text) => {
    expect(isJsonText(text)).toBe(parses(text));
  });

  it("checks only the given part of a text", () => {
    const text = '{"iwer":{"frames":[1]},"x":2}';
    const start = text.indexOf("{", 1);
    const end = text.indexOf("}") + 1;
    expect(isJsonText(text, start, end)).toBe(true);
    expect(isJsonText(text, start, end - 1)).toBe(false);
    expect(isJsonText('["a"]', 1, 4)).toBe(true);
    expect(isJsonText('["a"]', 1, 3)).toBe(false);
  });

  // Compact objects and lists up to three deep are passed over in one step: faults deep inside
  // them, and pieces too deep or too long for that step, are judged as JSON.parse judges them.
  it.each([
    '[[["a\u0001"]]]',
    '[{"a":"\\x"}]',
    '[{"a":"\\u00e9\\"\\\\"}]',
    "[[01]]",
    "[[1,]]",
    '{"a":[1],}',
    '{"a":{"b":[1.]}}',
    '[{"a":tru}]',
    '[{"a":[1]}',
    "[[[[1,2]]]]",
    "[[[[1,2]]],]",
    `[${"1,".repeat(256)}1]`,
    `[${"1,".repeat(300)}1]`,
    `[${"1,".repeat(300)}]`,
    `{"frames":[${'{"t":1,"p":[0,1.5e-3,-2],"b":[true,false,null],"n":"x"},'.repeat(300)}{}]}`,
    `{"frames":[${'{"t":1,"p":[0,1.5e-3,-2],"b":[true,false,null],"n":"x"},'.repeat(300)}{"p":[1,]}]}`,
  ])("%j", (text) => {
    expect(isJsonText(text)).toBe(parses(text));
  });

  it.each([64, 65])("judges lists of %i lists of lists of numbers, whole and broken at the end", (count) => {
    const list = (item: string) => `[${Array<string>(count).fill(item).join(",")}]`;
    const whole = list(list(list("-1.5e3")));
    expect(isJsonText(whole)).toBe(true);
    expect(isJsonText(`${whole.slice(0, -2)},]`)).toBe(false);
    expect(isJsonText(`${whole.slice(0, -3)}]]]]`)).toBe(false);
  });
});

describe("checkJsonText", () => {
  const paths = [["iwer"], ["iwer", "frames"], ["frames"]];
  const found = (text: string) => {
    const check = checkJsonText(text, paths);
    return check && check.spans.map((span) => span && text.slice(span.start, span.end));
  };

  // Each member is found as JSON.parse keeps it: the later of equal names, at its own depth only.
  it.each([
    ['{"iwer":{"frames":[1]},"frames":2}', ['{"frames":[1]}', "[1]", "2"]],
    ['{"iwer":{"frames":[1]},"iwer":{"x":0}}', ['{"x":0}', null, null]],
    ['{"iwer":{"frames":[1]},"iwer":{"frames":[]}}', ['{"frames":[]}', "[]", null]],
    ['{"iwer":{"frames":[1],"frames":"x"}}', ['{"frames":[1],"frames":"x"}', '"x"', null]],
    ['{"iwer":[{"frames":1}]}', ['[{"frames":1}]', null, null]],
    ['{"a":{"iwer":{"frames":1}},"b":[{"frames":2}]}', [null, null, null]],
    ['[{"iwer":1}]', [null, null, null]],
    ['{"i\\u0077er":{"fr\\u0061mes":-1.5e3}}', ['{"fr\\u0061mes":-1.5e3}', "-1.5e3", null]],
    ['{ "iwer" : { "frames" : [ ] } }', ['{ "frames" : [ ] }', "[ ]", null]],
    ['{"iwer":"{\\"frames\\":[1]}"}', ['"{\\"frames\\":[1]}"', null, null]],
    ['{"iwer":{"frames":[1]},}', undefined],
    [
      '{"a":[1,{"b":{"iwer":2}}],"iwer":{"frames":[[{"t":[1]}]]}}',
      ['{"frames":[[{"t":[1]}]]}', '[[{"t":[1]}]]', null],
    ],
    ['{"frames":[[[1]]],"iwer":[{"frames":[2]}]}', ['[{"frames":[2]}]', null, "[[[1]]]"]],
  ])("%s", (text, expected) => {
    expect(found(text)).toEqual(expected);
  });

  it.each([
    ['{"a":[1,{"b":"c d"}]}', false],
    ['{"a":[1, {"b":"c"}]}', true],
    ['{"a":1}\n', true],
    ['{"a":"line\\nbreak\\t"}', false],
  ])("%s: spaced %s", (text, spaced) => {
    expect(checkJsonText(text)?.spaced).toBe(spaced);
  });
});

const utf8 = (text: string) => new TextEncoder().encode(text);

// The text check and the check of a text's UTF-8 bytes.
describe.each([
  ["isJsonText", isJsonText],
  ["checkJsonBytes", (text: string) => checkJsonBytes(utf8(text)) !== undefined],
])("%s", (_name, judge) => {
  it("judges every one-character change to a compact recording as JSON.parse does", () => {
    expect(misjudgedChanges(judge)).toEqual([]);
  });

  it("takes lists nested deeper than a recursive reader could", () => {
    const deep = "[".repeat(100_000) + "]".repeat(100_000);
    expect(judge(deep)).toBe(true);
    expect(judge(deep.slice(0, -1))).toBe(false);
  });
});

describe("checkJsonBytes", () => {
  // As JSON.parse judges the text, and spaced exactly when the text check finds spaces.
  it.each(judged)("%j", (text) => {
    const check = checkJsonBytes(utf8(text));
    expect(check !== undefined).toBe(parses(text));
    if (check) expect(check.spaced).toBe(checkJsonText(text)?.spaced);
  });

  // A text whose bytes are not UTF-8 is no JSON text: the bytes would be written as they are.
  const inText = (...bytes: number[]) => new Uint8Array([34, ...bytes, 34]);
  it.each([
    ["two, three and four bytes", inText(0xc3, 0xa9, 0xe2, 0x98, 0x83, 0xf0, 0x9f, 0x98, 0x80), true],
    ["the last character of each length", inText(0xdf, 0xbf, 0xef, 0xbf, 0xbf, 0xf4, 0x8f, 0xbf, 0xbf), true],
    ["a lone following byte", inText(0x80), false],
    ["an overlong two-byte form", inText(0xc0, 0xaf), false],
    ["an overlong three-byte form", inText(0xe0, 0x80, 0xaf), false],
    ["an overlong four-byte form", inText(0xf0, 0x80, 0x80, 0xaf), false],
    ["an encoded surrogate", inText(0xed, 0xa0, 0x80), false],
    ["past U+10FFFF", inText(0xf4, 0x90, 0x80, 0x80), false],
    ["a byte never in UTF-8", inText(0xff), false],
    ["a character cut short by the closing quote", inText(0xe2, 0x98), false],
    ["a character cut short by the end", new Uint8Array([34, 0xe2, 0x98]), false],
    ["a non-ASCII byte outside a text", new Uint8Array([0xc3, 0xa9]), false],
    ["a byte-order mark before the value", utf8("\uFEFF[]"), false],
  ])("%s", (_label, bytes, valid) => {
    expect(checkJsonBytes(bytes) !== undefined).toBe(valid);
  });
});
