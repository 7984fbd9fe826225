import { describe, expect, it } from "vitest";
import { omitProviderResponse, scrubStack, scrubText } from "../../src/hosted/scrub";

const omitted = "<provider response omitted>";
const hex40 = "0123456789abcdef0123456789abcdef01234567";
const tail12 = "AbCdEf123456";

describe("scrubText", () => {
  it.each([
    // Provider answers after a status, behind up to three prefixes.
    ['500 {"error":"bad"}', `HTTP 500: ${omitted}`],
    ['Error: 500 {"error":{"message":"prompt text"}}', `Error: HTTP 500: ${omitted}`],
    ["APIError: 429: [1, 2]", `APIError: HTTP 429: ${omitted}`],
    [
      `openai.APIError: Error: upstream_Error: 503 "busy"`,
      `openai.APIError: Error: upstream_Error: HTTP 503: ${omitted}`,
    ],
    ["  Error:  404 'missing'", `Error: HTTP 404: ${omitted}`],
    // A fourth prefix is not a provider answer's form; nothing is cut.
    ['A Error: B Error: C Error: D Error: 500 {"x":1}', 'A Error: B Error: C Error: D Error: 500 {"x":1}'],
    // Only 4xx and 5xx, and only before a body that looks like JSON or a quote.
    ['302 {"to":"x"}', '302 {"to":"x"}'],
    ["500 Internal Server Error", "500 Internal Server Error"],
    // The word HTTP with a status and a colon cuts everything after it, in any case.
    ["request failed: http 502 : upstream said secret things", `request failed: HTTP 502: ${omitted}`],
    ["HTTP 200 ok", "HTTP 200 ok"],
    // Home folders in both forms; the rest of the path stays.
    ["open /home/alice/projects/x.usd failed", "open ~/projects/x.usd failed"],
    ["at (/Users/bob.smith/app/main.js:10:3)", "at (~/app/main.js:10:3)"],
    ['cannot read "/home/carol"', 'cannot read "~"'],
    ["C:\\Users\\Dave\\AppData\\x.txt missing", "~\\AppData\\x.txt missing"],
    ["d:\\Users\\erin: denied", "~: denied"],
    // E-mail addresses.
    ["mail first.last+tag@sub.example.co.uk now", "mail <email> now"],
    ["user@localhost stays", "user@localhost stays"],
    // Long runs with a digit and a letter are secrets; long words and long numbers are not.
    [`token ${hex40} used`, "token <secret> used"],
    [`word ${"a".repeat(40)} kept`, `word ${"a".repeat(40)} kept`],
    [`number ${"7".repeat(40)} kept`, `number ${"7".repeat(40)} kept`],
    [`short ${"a1".repeat(15)} kept`, `short ${"a1".repeat(15)} kept`],
    [`dashed ${"ab-12_".repeat(6)}x end`, "dashed <secret> end"],
    // White space collapses.
    ["  many \n\t spaces  ", "many spaces"],
  ])("%j becomes %j", (text, expected) => {
    expect(scrubText(text)).toBe(expected);
  });

  it.each([
    ["sk"],
    ["pk"],
    ["rk"],
    ["ghp"],
    ["gho"],
    ["ghu"],
    ["ghs"],
    ["xoxa"],
    ["xoxb"],
    ["xoxp"],
    ["xoxr"],
    ["xoxs"],
    ["vck"],
    ["gsk"],
    ["xai"],
    ["AIza"],
    ["eyJ"],
  ])("hides a key that begins with %s", (prefix) => {
    expect(scrubText(`key ${prefix}-${tail12} and ${prefix}_${tail12}.x end`)).toBe(
      "key <secret> and <secret> end",
    );
    // Too short after the prefix, or the prefix inside a word: kept.
    expect(scrubText(`key ${prefix}-short and a${prefix}${tail12}`)).toBe(
      `key ${prefix}-short and a${prefix}${tail12}`,
    );
  });

  it("keeps an unknown prefix and a Slack family member outside the five", () => {
    expect(scrubText(`xoxz-${tail12} zz-${tail12}`)).toBe(`xoxz-${tail12} zz-${tail12}`);
  });

  it("cuts to the limit after scrubbing, and reads only the first 4096 characters", () => {
    expect(scrubText("a ".repeat(400))).toHaveLength(300);
    expect(scrubText("abc def", 5)).toBe("abc d");
    expect(scrubText(`${"x ".repeat(2048)}/home/alice`)).not.toContain("alice");
    expect(omitProviderResponse(`${"y".repeat(4096)}tail`)).toBe("y".repeat(4096));
  });
});

describe("scrubStack", () => {
  it("keeps 20 lines, each scrubbed and cut to 200 characters, without empty ones", () => {
    const lines = [
      "Error: failed for ann@example.com",
      "   ",
      "    at load (/home/ann/app/src/main.js:1:2)",
      `    at ${"f".repeat(300)}`,
      ...Array.from({ length: 30 }, (_, index) => `    at frame${index} (app.js:${index}:1)`),
    ];
    const stack = scrubStack(lines.join("\n")).split("\n");
    expect(stack).toHaveLength(19);
    expect(stack[0]).toBe("Error: failed for <email>");
    expect(stack[1]).toBe("at load (~/app/src/main.js:1:2)");
    expect(stack[2]).toHaveLength(200);
    expect(stack.at(-1)).toBe("at frame15 (app.js:15:1)");
  });

  it("omits a provider answer that runs over several lines of the stack", () => {
    const stack = scrubStack('Error: HTTP 500: {\n  "prompt": "my secret plan"\n}\n    at call (app.js:1:1)');
    expect(stack).toBe(`Error: HTTP 500: ${omitted}`);
  });
});
