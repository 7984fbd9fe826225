import { describe, expect, test } from "vitest";
import {
  digitsOnly,
  hostName,
  offerChanged,
  routstrModel,
  satsAmount,
} from "../../../src/settings/routstr/amounts";
import { anotherNode, lookedUp, nodeInUse, nodeName } from "../../../src/settings/routstr/nodeChoice";
import { readPending } from "../../../src/settings/routstr/pendingInvoice";

const nodes = [
  { url: "https://first.example", name: "First" },
  { url: "https://second.example", name: "" },
];

describe("Routstr amounts", () => {
  test.each<[string, number | null]>([
    ["99", null],
    ["100", 100],
    ["5000", 5000],
    ["2000000", 2_000_000],
    ["2000001", null],
    ["", null],
    ["0100", 100],
    ["1e3", null],
    ["12.5", null],
  ])("%j is %s", (text, amount) => expect(satsAmount(text)).toBe(amount));

  test.each([
    ["5,000", "5000"],
    ["1e3", "13"],
    [" 2 000 sats", "2000"],
    ["-7", "7"],
  ])("typing %j keeps %j", (typed, kept) => expect(digitsOnly(typed)).toBe(kept));
});

describe("the node's host name", () => {
  test.each([
    ["https://node.example.com:8443/v1", "node.example.com"],
    ["node without scheme", "node without scheme"],
    ["", ""],
  ])("%j reads %j", (address, host) => expect(hostName(address)).toBe(host));
});

describe("the default Routstr model", () => {
  test.each<[string | null, string[], string | null]>([
    [null, ["gpt-5", "qwen3-coder", "claude-sonnet-5"], "qwen3-coder"],
    [null, ["llama-4", "Kimi-K2-Code-Preview"], "Kimi-K2-Code-Preview"],
    [null, ["llama-4", "GLM-5-air"], "GLM-5-air"],
    [null, ["llama-4", "mistral"], "llama-4"],
    [null, [], null],
    ["llama-4", ["llama-4", "qwen3-coder"], "llama-4"],
    ["gone-model", ["llama-4", "qwen3-coder"], "qwen3-coder"],
  ])("picked %s in %j gives %s", (chosen, ids, model) => expect(routstrModel(chosen, ids)).toBe(model));
});

describe("the node in use", () => {
  test.each<[string | null, string, string | null]>([
    [null, "", "https://first.example"],
    ["https://second.example", "", "https://second.example"],
    [anotherNode, "  https://typed.example  ", "https://typed.example"],
    [anotherNode, "   ", null],
  ])("choice %s with %j typed uses %s", (choice, typed, node) =>
    expect(nodeInUse(choice, typed, nodes)).toBe(node),
  );

  test("nothing chosen from an empty list is no node", () => expect(nodeInUse(null, "", [])).toBeNull());

  test.each<[string | null, boolean]>([
    ["localhost", false],
    ["https://node", false],
    ["node.example", true],
    [null, false],
  ])("%s is looked up: %s", (address, looked) => expect(lookedUp(address)).toBe(looked));

  test.each<[string | null, string, { name?: string } | undefined, string]>([
    [null, "https://first.example", undefined, "First"],
    ["https://second.example", "https://second.example", undefined, "https://second.example"],
    [anotherNode, "https://typed.example", { name: "Typed" }, "Typed"],
    [anotherNode, "https://typed.example", {}, "https://typed.example"],
  ])("choice %s names %s", (choice, node, facts, name) =>
    expect(nodeName(choice, node, nodes, facts)).toBe(name),
  );
});

describe("a pinned confidential offer", () => {
  const pin = { nodePubkey: "key-1", host: "api.provider.example" };
  test.each([
    [{ nodePubkey: "key-1", host: "api.provider.example", maxTokens: 4096 }, false],
    [{ nodePubkey: "key-2", host: "api.provider.example" }, true],
    [{ nodePubkey: "key-1", host: "other.example" }, true],
  ])("against %j differs: %s", (offer, differs) => expect(offerChanged(pin, offer)).toBe(differs));
});

describe("the stored pending invoice", () => {
  const first = {
    node: "https://n.example",
    nodeName: "N",
    id: "i1",
    bolt11: "lnbc1",
    sats: 5000,
    expiresAt: 1,
  };
  test.each<[string | null, unknown]>([
    [null, null],
    ["not json {", null],
    ["[1,2]", null],
    ['"text"', null],
    [JSON.stringify({ ...first, sats: "5000" }), null],
    [JSON.stringify({ ...first, bolt11: undefined }), null],
    [JSON.stringify(first), { ...first, model: "" }],
    [JSON.stringify({ ...first, model: "qwen3-coder" }), { ...first, model: "qwen3-coder" }],
    [JSON.stringify({ ...first, accountId: "a1" }), { ...first, accountId: "a1" }],
  ])("%s reads as %j", (text, invoice) => expect(readPending(text)).toEqual(invoice));
});
