import { parse } from "csv-parse/sync";
import { describe, expect, test } from "vitest";
import { money, sats, usdc } from "../../../src/settings/format";
import { purchasesCsv, purchasesJson } from "../../../src/settings/purchases/purchaseExports";
import {
  barPercent,
  deciderOf,
  filterChoices,
  groupTotals,
  listedRecords,
  noFilter,
  paidPerDay,
  purchaseTotals,
  shownRecords,
  topLists,
} from "../../../src/settings/purchases/purchaseLog";
import { payment, paymentSource, priced } from "./records";

const noNames = new Map<string, string>();

describe("amounts", () => {
  test.each([
    [0.004, "$0.0040"],
    [0.0042, "$0.0042"],
    [0, "$0.00"],
    [2.5, "$2.50"],
    [0.01, "$0.01"],
    [0.1 + 0.2, "$0.30"],
    [1234.5, "$1234.50"],
  ])("%s dollars show as %s", (usd, shown) => expect(money(usd)).toBe(shown));

  test.each([
    [5000, "5,000 sats"],
    [100, "100 sats"],
    [2_000_000, "2,000,000 sats"],
  ])("%s sats", (amount, shown) => expect(sats(amount)).toBe(shown));

  test("USDC has two decimals", () => expect(usdc(12.5)).toBe("12.50 USDC"));
});

describe("filters", () => {
  const records = [
    priced(1, { projectId: "p1" }),
    priced(2, { projectId: undefined }, "refused"),
    priced(3, { service: { host: "b.example", url: "u", method: "GET" } }, "declined"),
  ];
  test.each<[string, Partial<typeof noFilter>, number[]]>([
    ["all", {}, [1, 2, 3]],
    ["paid", { outcome: "paid" }, [1]],
    ["not made", { outcome: "not" }, [2, 3]],
    ["the records without a project", { projectId: "" }, [2]],
    ["one project", { projectId: "p1" }, [1, 3]],
    ["one service and not made", { host: "b.example", outcome: "not" }, [3]],
  ])("%s", (_case, filter, prices) => {
    expect(shownRecords(records, { ...noFilter, ...filter }).map((r) => r.price.usd)).toEqual(prices);
  });

  test("with 'not', nothing is paid and the chart and top lists are empty", () => {
    const shown = shownRecords(records, { ...noFilter, outcome: "not" });
    expect(purchaseTotals(shown)).toEqual({
      paidUsd: 0,
      purchases: 0,
      notMade: 2,
      services: 0,
      withoutAsking: 0,
    });
    expect(paidPerDay(shown)).toEqual([]);
    expect(topLists(shown, noNames).every((list) => list.groups.length === 0)).toBe(true);
  });

  test("choices come from every record: projects by first appearance, hosts by character code", () => {
    const hosts = ["b.example", "B.example", "a.example"].map((host) =>
      payment({
        service: { host, url: "u", method: "GET" },
        projectId: host === "a.example" ? undefined : "p2",
      }),
    );
    expect(filterChoices(hosts)).toEqual({
      projects: ["p2", ""],
      hosts: ["B.example", "a.example", "b.example"],
    });
  });
});

describe("groups and bars", () => {
  test("equal sums keep the order their keys first appeared", () => {
    const records = ["c", "a", "b", "a", "c"].map((key, index) =>
      priced([1, 0.5, 2, 0.5, 0][index], { runId: key }),
    );
    expect(groupTotals(records, (r) => r.runId)).toEqual([
      { key: "b", usd: 2, count: 1 },
      { key: "c", usd: 1, count: 2 },
      { key: "a", usd: 1, count: 2 },
    ]);
  });

  test.each([
    [0, 0, 4, 4],
    [1, 4, 4, 25],
    [0.01, 100, 4, 4],
    [5, 5, 2, 100],
  ])("a bar of %s over %s is at least %s %%: %s", (value, largest, least, percent) => {
    expect(barPercent(value, largest, least)).toBe(percent);
  });

  test("days ascend, each bar at least 4 %; free purchases alone still give bars", () => {
    const days = paidPerDay([
      priced(0, { at: "2026-12-03T00:00:00Z" }),
      priced(0, { at: "2026-12-01T00:00:00Z" }),
    ]);
    expect(days.map((day) => [day.key, day.percent])).toEqual([
      ["2026-12-01", 4],
      ["2026-12-03", 4],
    ]);
  });

  test.each([
    [{ asked: true, autonomous: true, by: "person" }, "you, when asked"],
    [{ asked: false, autonomous: true, by: "dial" }, "the agent on its own"],
    [{ asked: false, by: "limit" }, "a limit, without asking"],
    [{ asked: false, by: "oracle" }, "oracle, without asking"],
  ])("who decided %j", (decision, label) => {
    expect(deciderOf(payment({ decision: { outcome: "paid", reason: "", dial: "ask", ...decision } }))).toBe(
      label,
    );
  });
});

describe("purchasesCsv", () => {
  test("301 records with quotes, commas, line breaks and 0.1+0.2 read back field for field", () => {
    const awkward = payment({
      need: 'say "hi", then\nleave',
      request: "=HYPERLINK(1)",
      considered: "a, b",
      engine: "pi",
      price: { usd: 0.1 + 0.2, asset: "USDC", network: "base", payTo: "0xp", tx: "0xt" },
      decision: {
        outcome: "paid",
        by: "judge",
        reason: "ok",
        asked: true,
        dial: "fast",
        judge: { provider: "tarn", source: "model", answers: { worth_it: "yes" } },
      },
      projectId: "p9",
    });
    const records = [awkward, ...Array.from({ length: 300 }, () => payment({ projectId: undefined }))];
    const rows = parse(purchasesCsv(records, new Map([["p9", "Garden"]]))) as string[][];
    expect(rows).toHaveLength(302);
    expect(rows[0]).toHaveLength(21);
    expect(rows[0].slice(0, 3)).toEqual(["when", "outcome", "usd"]);
    expect(rows[1]).toEqual([
      "2026-12-01T10:00:00.000Z",
      "paid",
      "0.30000000000000004",
      "USDC",
      "0.30000000000000004",
      "base",
      "https://search.example/q",
      "judge",
      "ok",
      "yes",
      'say "hi", then\nleave',
      "'=HYPERLINK(1)",
      "a, b",
      "pi",
      "",
      "Garden",
      "run-1",
      "tarn",
      '{"worth_it":"yes"}',
      "0xt",
      "0xp",
    ]);
    expect(rows[2][15]).toBe("no project");
    expect(listedRecords(records)).toHaveLength(300);
    expect(listedRecords(records)[0]).toBe(awkward);
    expect(rows[2][9]).toBe("no");
  });

  test("the JSON export is the agent's records as given, two-space indented, without a final line feed", () => {
    const source = paymentSource({ extra: { kept: true }, price: { usd: "odd" } });
    const text = purchasesJson([payment(source)]);
    expect(JSON.parse(text)).toEqual([source]);
    expect(text).toContain('\n  {\n    "id"');
    expect(text.endsWith("\n")).toBe(false);
  });
});
