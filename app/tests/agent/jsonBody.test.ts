import { describe, expect, it } from "vitest";
import { jsonBodyBytes } from "../../src/agent/jsonBody";
import { jsonParts } from "../../src/agent/endpoint";

const utf8 = (text: string) => new TextEncoder().encode(text);
const read = (bytes: Uint8Array) => new TextDecoder().decode(bytes);

/** Bytes standing at `offset` in a buffer of `size` bytes. */
function placed(text: string, offset: number, size: number): Uint8Array<ArrayBuffer> {
  const bytes = utf8(text);
  const buffer = new Uint8Array(size);
  buffer.set(bytes, offset);
  return buffer.subarray(offset, offset + bytes.length);
}

describe("jsonBodyBytes", () => {
  // The body is what JSON.stringify gives for the pieces joined, so every character JSON escapes.
  const texts = [
    ["a fixture's text", '{"frames":[{"t":0,"n":"a\\"b"}]}'],
    ["control characters", "\b\f\n\r\t\u0000\u001f\u007f"],
    ["characters of two, three and four bytes", "é ☃ 😀 \u2028"],
    ["nothing", ""],
  ];

  it.each(texts)("%s, as bytes among texts", (_label, text) => {
    const body = jsonBodyBytes({ path: 'tests/"a".json' }, "content", ['{"x":"\\"', utf8(text), "é}"]);
    expect(read(body)).toBe(JSON.stringify({ path: 'tests/"a".json', content: `{"x":"\\"${text}é}` }));
  });

  it.each(texts)("%s, built in the memory of the bytes handed over", (_label, text) => {
    const bytes = placed(text, 0, 200);
    const body = jsonBodyBytes({ path: "p" }, "content", ['head"', bytes, "}"], true);
    expect(read(body)).toBe(JSON.stringify({ path: "p", content: `head"${text}}` }));
    expect(body.buffer).toBe(bytes.buffer);
  });

  it.each([
    ["no room", 0, 20],
    ["the bytes standing past where their text goes", 30, 200],
  ])("builds a body of its own with %s", (_label, offset, size) => {
    const text = '"quoted"';
    const bytes = placed(text, offset, size);
    const body = jsonBodyBytes({ path: "p" }, "content", ["h", bytes], true);
    expect(read(body)).toBe(JSON.stringify({ path: "p", content: `h${text}` }));
    expect(body.buffer).not.toBe(bytes.buffer);
    expect(read(bytes)).toBe(text);
  });

  it("leaves bytes that are not handed over as they are", () => {
    const bytes = placed('"x"', 0, 200);
    const body = jsonBodyBytes({ path: "p" }, "content", [bytes]);
    expect(body.buffer).not.toBe(bytes.buffer);
    expect(read(bytes)).toBe('"x"');
  });
});

describe("jsonParts", () => {
  const text = 'a "quoted" line\nand \\ another\t\u0001 ünïcode 🙂';
  const cases: [string, unknown][] = [
    ["a conditional write", { path: "src/a.js", content: text, expected: { content: text.slice(3) } }],
    ["absent, function and symbol members", { a: undefined, b: () => 1, c: Symbol("c"), d: 1 }],
    ["only absent members", { a: undefined }],
    ["empty records, nested", { a: {}, b: { c: {} } }],
    ["lists, with holes written as null", { list: [1, undefined, "x", { y: undefined }] }],
    ["numbers that are not finite", { a: NaN, b: Infinity, c: -0 }],
    ["a member that writes itself", { at: new Date(0), custom: { toJSON: () => "mine" } }],
    ["a record without a prototype", { inner: Object.assign(Object.create(null) as object, { a: 1 }) }],
    ["texts, numbers, null and booleans at the top", "x"],
    ["null", null],
    ["a list", [1, 2]],
  ];
  it.each(cases)("writes %s as JSON.stringify does", (_name, value) => {
    expect(jsonParts(value).join("")).toBe(JSON.stringify(value));
  });
});
