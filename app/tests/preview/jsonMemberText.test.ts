import { describe, expect, it } from "vitest";
import { jsonMemberText } from "../../src/preview/jsonMemberText";

describe("jsonMemberText", () => {
  it.each([
    ["the last member", '{"a":1,"iwer":{"frames":[1,2]}}', '{"frames":[1,2]}'],
    ["a member before others", '{"iwer":[{"x":"}"}],"b":"]"}', '[{"x":"}"}]'],
    ["a number before the closing brace", '{"a":{},"iwer":-1.5e3}', "-1.5e3"],
    ["true, false and null", '{"iwer":true,"b":false}', "true"],
    ["null", '{"b":null,"iwer":null}', "null"],
    [
      "indented text",
      '{\n  "a" : [ 1 , 2 ] ,\n  "iwer" : {\n    "frames" : [ ]\n  }\n}\n',
      '{\n    "frames" : [ ]\n  }',
    ],
    ["quotes and brackets inside strings", '{"a":"x\\"}]{","iwer":{"k":"\\\\"}}', '{"k":"\\\\"}'],
    ["a string ending in an escaped backslash", '{"a":"\\\\","iwer":"q\\\\\\""}', '"q\\\\\\""'],
    ["an escaped member name", '{"iw\\u0065r":[0]}', "[0]"],
    ["the later of two same names", '{"iwer":[1],"a":0,"iwer":[2]}', "[2]"],
    ["a name that only contains the key", '{"iwers":1,"xiwer":2}', undefined],
    ["the key inside a nested object only", '{"a":{"iwer":1}}', undefined],
    ["an empty object", "{ }", undefined],
    ["a list", '[{"iwer":1}]', undefined],
    ["a text", '"iwer"', undefined],
  ])("%s", (_case, text, expected) => {
    expect(jsonMemberText(text, "iwer")).toBe(expected);
    const parsed = JSON.parse(text) as unknown;
    const member = (parsed as Record<string, unknown> | null)?.iwer;
    if (expected !== undefined) expect(JSON.parse(expected)).toEqual(member);
  });
});
