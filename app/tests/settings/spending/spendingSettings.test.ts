import { afterEach, beforeEach, describe, expect, test, vi } from "vitest";
import { webApi } from "../../../src/hosted/webApi";
import { hostedClient } from "../../../src/settings/hosted/hostedAccount";
import {
  committedLimit,
  spendingDefaults,
  spendingSettings,
  teamSpendingPolicy,
} from "../../../src/settings/spending";
import { sessionFor, vault } from "../vault";

vi.mock("../../../src/shell/secretStore", async () => ({
  secretStore: (await import("../vault")).vault.store,
}));

const signedIn = (yes: boolean) =>
  vi
    .spyOn(hostedClient.auth, "getSession")
    .mockResolvedValue({ data: { session: yes ? sessionFor("tok", 60) : null } } as never);

const teamAnswer = (answer: unknown) => vi.spyOn(webApi.team, "spending").mockResolvedValue(answer as never);

const rule = {
  policy: { mode: "approved", vendors: [] },
  teamName: "T",
  canEdit: false,
  signed: "s",
  sig: "g",
};

beforeEach(() => {
  vi.restoreAllMocks();
  vault.reset();
  signedIn(false);
});

afterEach(() => vi.useRealTimers());

const stored = (record: unknown, key: string | null = "wallet-key") =>
  vault.reset({
    "spending.settings": typeof record === "string" ? record : JSON.stringify(record),
    ...(key === null ? {} : { "spending.wallet.key": key }),
  });

describe("get", () => {
  test.each<[string, unknown, Record<string, unknown>]>([
    ["nothing stored", undefined, {}],
    ["JSON that does not parse", "{", {}],
    ["a list", "[1]", {}],
    ["null", "null", {}],
    [
      "valid fields",
      { dial: "fast", perRunUsd: 3, autonomous: true },
      { dial: "fast", perRunUsd: 3, autonomous: true },
    ],
    ["a limit as text", { perPurchaseUsd: "5" }, {}],
    ["a zero and a negative limit", { perPurchaseUsd: 0, perDayUsd: -1 }, {}],
    [
      "a limit past its maximum",
      { perDayUsd: 9000, perPurchaseUsd: 25 },
      { perDayUsd: 250, perPurchaseUsd: 25 },
    ],
    ["an unknown dial, judge and mode", { dial: "yolo", judge: "me", vendors: "all" }, {}],
    ["booleans as texts", { enabled: "true", autonomous: 1 }, {}],
  ])("%s", async (_case, record, overlay) => {
    if (record === undefined) vault.reset();
    else stored(record);
    expect(await spendingSettings.get()).toEqual({ ...spendingDefaults, ...overlay });
  });

  test("a read that fails gives the defaults", async () => {
    vi.spyOn(vault.store, "get").mockRejectedValue(new Error("locked"));
    expect(await spendingSettings.get()).toEqual(spendingDefaults);
  });

  test("a limit of 1e999 in the stored text never reaches the agent", async () => {
    stored('{"enabled":true,"perRunUsd":1e999}');
    expect((await spendingSettings.forRun())?.perRunUsd).toBe(1);
  });

  test("two changes at once both stay", async () => {
    await Promise.all([spendingSettings.change("dial", "save"), spendingSettings.change("perDayUsd", 9)]);
    expect(await spendingSettings.get()).toMatchObject({ dial: "save", perDayUsd: 9 });
  });
});

describe("forRun", () => {
  test("nothing stored, or enabled without a wallet key (null or empty): no spending", async () => {
    expect(await spendingSettings.forRun()).toBeUndefined();
    stored({ enabled: true }, null);
    expect(await spendingSettings.forRun()).toBeUndefined();
    stored({ enabled: true }, "");
    expect(await spendingSettings.forRun()).toBeUndefined();
    stored({ enabled: false, dial: "fast" });
    expect(await spendingSettings.forRun()).toBeUndefined();
  });

  test("only enabled stored: the defaults and the key in order, without enabled or autonomous", async () => {
    stored({ enabled: true });
    const spending = await spendingSettings.forRun();
    expect(JSON.stringify(spending)).toBe(
      '{"dial":"ask","perPurchaseUsd":0.25,"perRunUsd":1,"perDayUsd":5,"judge":"any","vendors":"open","walletKey":"wallet-key"}',
    );
  });

  test("further stored fields follow the known ones in their stored order, before the key", async () => {
    stored({ later: 2, enabled: true, judge: "rules", earlier: "x" });
    expect(Object.keys((await spendingSettings.forRun()) ?? {})).toEqual([
      "dial",
      "perPurchaseUsd",
      "perRunUsd",
      "perDayUsd",
      "judge",
      "vendors",
      "later",
      "earlier",
      "walletKey",
    ]);
  });

  test.each([
    ["ask", true, undefined],
    ["balanced", true, true],
    ["fast", false, undefined],
  ])("dial %s with autonomous %s sends autonomous %s", async (dial, autonomous, sent) => {
    stored({ enabled: true, dial, autonomous });
    expect((await spendingSettings.forRun())?.autonomous).toBe(sent);
  });

  test("autonomy kept under ask comes back when the dial moves on, without another tick", async () => {
    stored({ enabled: true, dial: "ask", autonomous: true });
    await spendingSettings.change("dial", "balanced");
    expect((await spendingSettings.forRun())?.autonomous).toBe(true);
  });

  test("a signed team rule goes last", async () => {
    stored({ enabled: true });
    signedIn(true);
    teamAnswer(rule);
    const spending = await spendingSettings.forRun();
    expect(Object.keys(spending ?? {}).at(-1)).toBe("team");
    expect(spending?.team).toEqual({ signed: "s", sig: "g" });
  });
});

describe("teamSpendingPolicy", () => {
  const cached = JSON.stringify({ signed: "old", sig: "oldsig" });

  test("signed out: no rule and no call, whatever is cached", async () => {
    vault.reset({ "spending.team": cached });
    const ask = teamAnswer(rule);
    expect(await teamSpendingPolicy()).toBeUndefined();
    expect(ask).not.toHaveBeenCalled();
  });

  test.each<[string, unknown, string | undefined]>([
    ["a signed rule is kept, signed then sig", rule, '{"signed":"s","sig":"g"}'],
    ["a rule without sig deletes the cache", { ...rule, sig: undefined }, undefined],
    ["no rule deletes the cache", { policy: null, signed: "s", sig: "g" }, undefined],
  ])("%s", async (_case, answer, kept) => {
    vault.reset({ "spending.team": cached });
    signedIn(true);
    teamAnswer(answer);
    const policy = await teamSpendingPolicy();
    expect(vault.values.get("spending.team")).toBe(kept);
    expect(policy).toEqual(kept === undefined ? undefined : JSON.parse(kept));
  });

  test.each<[string, string | undefined, unknown]>([
    ["a valid cache", cached, { signed: "old", sig: "oldsig" }],
    ["a cache that is not JSON", "{nope", undefined],
    ["no cache", undefined, undefined],
  ])("web API unreachable with %s", async (_case, cache, expected) => {
    vault.reset(cache === undefined ? {} : { "spending.team": cache });
    signedIn(true);
    vi.spyOn(webApi.team, "spending").mockRejectedValue(new TypeError("Failed to fetch"));
    expect(await teamSpendingPolicy()).toEqual(expected);
  });

  test("an answer that takes 5 seconds is not waited for: the cache is used after 3", async () => {
    vault.reset({ "spending.team": cached });
    signedIn(true);
    vi.useFakeTimers();
    vi.spyOn(webApi.team, "spending").mockImplementation(
      () => new Promise((resolve) => setTimeout(() => resolve(rule as never), 5000)),
    );
    let policy: unknown = "waiting";
    void teamSpendingPolicy().then((found) => (policy = found));
    await vi.advanceTimersByTimeAsync(2999);
    expect(policy).toBe("waiting");
    await vi.advanceTimersByTimeAsync(1);
    expect(policy).toEqual({ signed: "old", sig: "oldsig" });
  });
});

describe("committing a limit", () => {
  test.each<[string, "perPurchaseUsd" | "perRunUsd" | "perDayUsd", number | undefined]>([
    ["0", "perPurchaseUsd", undefined],
    ["-1", "perPurchaseUsd", undefined],
    ["abc", "perRunUsd", undefined],
    ["", "perRunUsd", undefined],
    ["1e999", "perDayUsd", undefined],
    ["500", "perDayUsd", 250],
    ["1000", "perRunUsd", 100],
    ["0.05", "perPurchaseUsd", 0.05],
    [" 2.5 ", "perRunUsd", 2.5],
  ])("%j for %s keeps %s", (text, field, kept) => {
    expect(committedLimit(field, text)).toBe(kept);
  });
});
