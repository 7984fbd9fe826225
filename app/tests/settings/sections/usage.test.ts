import { parse } from "csv-parse/sync";
import { describe, expect, it } from "vitest";
import type { CryptoUsageEntry, UsageRun } from "../../../src/agent";
import { readUsageReport } from "../../../src/agent/usage";
import { cacheHitText, coinText, dollarText, tokenCount } from "../../../src/settings/usage/numberForms";
import { cryptoTotals, cryptoUsageCsv, runCounts, usageCsv } from "../../../src/settings/usage/usageRecords";

const run = (model: string, overrides: Partial<UsageRun> = {}): UsageRun => ({
  runId: `r-${model}`,
  engine: "claude",
  model,
  createdAt: Date.UTC(2026, 0, 31, 9, 5),
  usage: { input: 10, output: 2, cacheRead: 3, cacheWrite: 1, costUsd: 0.1 + 0.2 },
  ...overrides,
});

const entry = (overrides: Partial<CryptoUsageEntry> = {}): CryptoUsageEntry => ({
  at: "2026-02-01T10:00:00.000Z",
  kind: "inference",
  provider: "routstr",
  where: "node.example",
  asset: "BTC",
  amount: "0.00012345",
  usd: 12.5,
  ...overrides,
});

describe("number forms", () => {
  it.each([
    [tokenCount, 999, "999"],
    [tokenCount, 1000, "1.0k"],
    [tokenCount, 12345, "12.3k"],
    [tokenCount, 1_250_000, "1250.0k"],
    [dollarText, null, "—"],
    [dollarText, 0.005, "$0.0050"],
    [dollarText, 0, "$0.00"],
    [dollarText, 3.456, "$3.46"],
    [cacheHitText, 0.456, "46%"],
    [cacheHitText, null, "—"],
  ] as [(value: never) => string, unknown, string][])("%o of %j reads %j", (form, value, expected) => {
    expect(form(value as never)).toBe(expected);
  });

  it.each([
    ["BTC", 0.00012345, "12,345 sats"],
    ["BTC", "0.5", "50,000,000 sats"],
    ["USDC", 0.005, "0.0050 USDC"],
    ["USDC", 0, "0.00 USDC"],
    ["USDC", "12.5", "12.50 USDC"],
  ])("%s %j reads %j", (asset, amount, expected) => {
    expect(coinText(asset, amount)).toBe(expected);
  });
});

describe("runs per model", () => {
  it("counts runs without a model under unknown", () => {
    expect([...runCounts([run("a"), run(""), run("a"), run("")])]).toEqual([
      ["a", 2],
      ["unknown", 2],
    ]);
  });
});

describe("reading the agent's runs", () => {
  const zero = { input: 0, output: 0, cacheRead: 0, cacheWrite: 0, costUsd: 0 };
  it.each([
    [
      "every member of its type",
      { runId: "r1", projectId: "p1", engine: "pi", model: "m", createdAt: 5, usage: { ...zero, input: 7 } },
      { runId: "r1", projectId: "p1", engine: "pi", model: "m", createdAt: 5, usage: { ...zero, input: 7 } },
    ],
    [
      "members of the wrong type as absent",
      {
        runId: 1,
        projectId: null,
        engine: ["pi"],
        model: 3,
        createdAt: "5",
        usage: { input: "7", output: NaN },
      },
      { runId: "", engine: "", model: "", createdAt: 0, usage: zero },
    ],
    [
      "usage that is a list",
      { runId: "r2", usage: [1, 2] },
      { runId: "r2", engine: "", model: "", createdAt: 0, usage: zero },
    ],
    [
      "members it only inherits as absent",
      Object.assign(Object.create({ runId: "inherited", usage: { input: 9 } }) as object, { engine: "pi" }),
      { runId: "", engine: "pi", model: "", createdAt: 0, usage: zero },
    ],
    [
      "a member it only inherits, all others its own, as absent",
      Object.assign(Object.create({ model: "inherited" }) as object, {
        runId: "r8",
        engine: "pi",
        createdAt: 5,
        usage: zero,
      }),
      { runId: "r8", engine: "pi", model: "", createdAt: 5, usage: zero },
    ],
    [
      "a member whose value is left undefined as absent",
      { runId: "r9", projectId: undefined, engine: "pi", model: "m", createdAt: 5, usage: zero },
      { runId: "r9", engine: "pi", model: "m", createdAt: 5, usage: zero },
    ],
    [
      "members named like built-in properties as any other",
      JSON.parse('{"runId":"r3","model":"toString","usage":{"__proto__":{"input":4},"output":2}}') as unknown,
      { runId: "r3", engine: "", model: "toString", createdAt: 0, usage: { ...zero, output: 2 } },
    ],
    [
      "a member more, left behind",
      { runId: "r4", engine: "pi", model: "m", createdAt: 5, usage: zero, note: "x" },
      { runId: "r4", engine: "pi", model: "m", createdAt: 5, usage: zero },
    ],
    [
      "usage with a member more, left behind",
      { runId: "r5", engine: "pi", model: "m", createdAt: 5, usage: { ...zero, input: 1, extra: 2 } },
      { runId: "r5", engine: "pi", model: "m", createdAt: 5, usage: { ...zero, input: 1 } },
    ],
    [
      "one member missing",
      { runId: "r6", projectId: "p1", engine: "pi", createdAt: 5, usage: zero },
      { runId: "r6", projectId: "p1", engine: "pi", model: "", createdAt: 5, usage: zero },
    ],
    [
      "a usage figure missing",
      { runId: "r7", engine: "pi", model: "m", createdAt: 5, usage: { ...zero, costUsd: undefined } },
      { runId: "r7", engine: "pi", model: "m", createdAt: 5, usage: zero },
    ],
  ])("reads a run with %s", (_case, raw, expected) => {
    const [read] = readUsageReport(JSON.parse(JSON.stringify({ runs: [raw] }))).runs;
    expect(read).toStrictEqual(expected);
    expect(readUsageReport({ runs: [raw] }).runs).toEqual([expected]);
  });

  it("keeps a run the agent wrote in full as it was parsed, without a copy", () => {
    const runs = [
      { runId: "r1", projectId: "p1", engine: "pi", model: "m", createdAt: 5, usage: { ...zero, input: 7 } },
      { runId: "r2", engine: "pi", model: "", createdAt: 6, usage: zero },
    ];
    const read = readUsageReport({ runs }).runs;
    expect(read[0]).toBe(runs[0]);
    expect(read[1]).toBe(runs[1]);
  });

  it("keeps every run in the agent's order and leaves out what is no record", () => {
    const raw = Array.from({ length: 10_000 }, (_, i) => (i % 1000 === 0 ? null : { runId: `r${i}` }));
    const runs = readUsageReport({ runs: raw }).runs;
    expect(runs).toHaveLength(9_990);
    expect(runs.slice(0, 2).map((read) => read.runId)).toEqual(["r1", "r2"]);
    expect(runs.at(-1)?.runId).toBe("r9999");
  });
});

describe("reading the agent's crypto entries", () => {
  const full = {
    at: "2026-02-01T10:00:00.000Z",
    kind: "inference",
    provider: "venice",
    where: "api.venice.example",
    asset: "USDC",
    amount: "0.012000",
    usd: 0.012,
    model: "m",
    projectId: "p1",
    runId: "r1",
  };
  const topUp = {
    ...full,
    kind: "top-up",
    usd: null,
    model: undefined,
    projectId: undefined,
    runId: undefined,
  };
  const bare = {
    at: full.at,
    kind: "top-up",
    provider: "venice",
    where: "api.venice.example",
    asset: "USDC",
  };
  it.each([
    ["every member of its type", full, full],
    ["a top-up without dollars or run", topUp, { ...bare, amount: "0.012000", usd: null }],
    ["an amount as a number", { ...full, amount: 0.5 }, { ...full, amount: 0.5 }],
    [
      "members of the wrong type as absent or empty",
      { ...full, kind: 1, where: null, usd: "0.01", model: 3, runId: ["r1"] },
      { ...full, kind: "", where: "", usd: null, model: undefined, runId: undefined },
    ],
    ["only an optional text of the wrong type", { ...full, projectId: 7 }, { ...full, projectId: undefined }],
    ["a member more, left behind", { ...full, note: "x" }, full],
    [
      "an optional text inherited, as absent",
      Object.assign(Object.create({ model: "inherited" }) as object, { ...full, model: undefined }),
      { ...full, model: undefined },
    ],
    ["an amount that is no number", { ...full, amount: NaN }, undefined],
    ["no time", { ...full, at: undefined }, undefined],
  ])("reads an entry with %s", (_case, raw, expected) => {
    // Members left undefined in the expectation are absent from what is read.
    expect(readUsageReport({ crypto: [raw] }).crypto).toEqual(expected === undefined ? [] : [expected]);
  });

  it("keeps an entry the agent wrote in full as it was parsed, without a copy", () => {
    const crypto = [full, { ...bare, amount: 1, usd: null }];
    const read = readUsageReport({ crypto }).crypto;
    expect(read?.[0]).toBe(crypto[0]);
    expect(read?.[1]).toBe(crypto[1]);
  });
});

describe("crypto tiles", () => {
  it("sum only model requests, a missing dollar value as nothing", () => {
    const totals = cryptoTotals([
      entry(),
      entry({ usd: null, amount: 0.0001 }),
      entry({ asset: "USDC", amount: "0.25", usd: 0.25 }),
      entry({ kind: "top-up", asset: "USDC", amount: 100, usd: 100 }),
    ]);
    expect(totals.usd).toBeCloseTo(12.75);
    expect(Math.round(totals.btc * 1e8)).toBe(22345);
    expect(totals.usdc).toBe(0.25);
  });
});

describe("usage exports", () => {
  const names = new Map([["p1", "Garden"]]);

  it("writes every run with its time in UTC and its project's name, read back by a CSV parser", () => {
    const runs = [
      run('gpt "4", mini', { projectId: "p1" }),
      run("", { projectId: "gone", createdAt: 0 }),
      run("=cmd"),
    ];
    const rows = parse(usageCsv({ runs }, names));
    expect(rows[0]).toEqual([
      "when",
      "project",
      "engine",
      "model",
      "input tokens",
      "output tokens",
      "cache read",
      "cache write",
      "usd",
      "run",
    ]);
    expect(rows[1]).toEqual([
      "2026-01-31T09:05:00.000Z",
      "Garden",
      "claude",
      'gpt "4", mini',
      "10",
      "2",
      "3",
      "1",
      "0.30000000000000004",
      'r-gpt "4", mini',
    ]);
    expect(rows[2].slice(0, 4)).toEqual(["1970-01-01T00:00:00.000Z", "gone", "claude", ""]);
    expect(rows[3].slice(2, 4)).toEqual(["claude", "'=cmd"]);
  });

  it("keeps a time no date can hold out of the file instead of failing", () => {
    expect(parse(usageCsv({ runs: [run("m", { createdAt: 1e20 })] }, names))[1][0]).toBe("");
  });

  it("writes all 250 crypto entries, an empty dollar value and absent members as empty fields", () => {
    const entries = Array.from({ length: 250 }, (_, index) =>
      entry({ runId: `r${index}`, model: 'a "b", c', projectId: "p1" }),
    );
    entries.push(entry({ kind: "top-up", provider: "venice", asset: "USDC", amount: 20, usd: null }));
    const rows = parse(cryptoUsageCsv(entries, names));
    expect(rows).toHaveLength(252);
    expect(rows[0]).toEqual([
      "when (UTC)",
      "what",
      "provider",
      "paid to",
      "asset",
      "amount",
      "usd at the time",
      "model",
      "project",
      "run",
    ]);
    expect(rows[1]).toEqual([
      "2026-02-01T10:00:00.000Z",
      "inference",
      "routstr",
      "node.example",
      "BTC",
      "0.00012345",
      "12.5",
      'a "b", c',
      "Garden",
      "r0",
    ]);
    expect(rows[251]).toEqual([
      "2026-02-01T10:00:00.000Z",
      "top-up",
      "venice",
      "node.example",
      "USDC",
      "20",
      "",
      "",
      "",
      "",
    ]);
  });
});
