// The usage report: totals, models, runs and what was paid in crypto.
import assert from "node:assert/strict";
import { describe, test } from "node:test";
import { agentForFile, createProject, waitFor, type TestAgent } from "./helpers.ts";

const agent = agentForFile();

async function finishedRun(projectId: string, provider?: string, modelId?: string) {
  const body = {
    prompt: "x [fail]",
    projectId,
    engine: "pi",
    provider: provider ? { provider, modelId } : undefined,
  };
  const runId = (await agent.call("POST", "/runs", body)).body.runId;
  await waitFor(async () =>
    (await agent.call("GET", `/runs/${runId}`)).body.state === "failed" ? true : undefined,
  );
  return runId as string;
}

const usage = async (target: TestAgent, query = "") => (await target.call("GET", `/usage${query}`)).body;

describe("usage", () => {
  test("answers the report's members, with crypto entries for wallet and Routstr runs only", async () => {
    const { id } = await createProject(agent, "Ledger");
    const plain = await finishedRun(id);
    const venice = await finishedRun(id, "venice-wallet", "kimi-k2-7-code");
    const routstr = await finishedRun(id, "routstr", "");
    const report = await usage(agent, `?projectId=${id}`);
    assert.deepEqual(Object.keys(report), ["total", "cacheHitRate", "byModel", "runs", "crypto"]);
    assert.deepEqual(Object.keys(report.total), ["costUsd", "input", "output"]);
    assert.deepEqual(
      report.runs.map((run: { runId: string }) => run.runId),
      [plain, venice, routstr],
    );
    const run = report.runs[1];
    assert.deepEqual(Object.keys(run), ["runId", "projectId", "engine", "model", "createdAt", "usage"]);
    assert.equal(typeof run.createdAt, "number");
    assert.deepEqual(Object.keys(run.usage), ["input", "output", "cacheRead", "cacheWrite", "costUsd"]);
    assert.ok(Object.keys(report.byModel).includes("kimi-k2-7-code"));
    const sum = report.runs.reduce(
      (total: number, item: { usage: { costUsd: number } }) => total + item.usage.costUsd,
      0,
    );
    assert.equal(report.total.costUsd, Number(sum.toFixed(6)));

    assert.deepEqual(
      report.crypto.map((entry: { runId: string; kind: string; asset: string; provider: string }) => [
        entry.runId,
        entry.kind,
        entry.asset,
        entry.provider,
      ]),
      [
        [venice, "inference", "USDC", "venice"],
        [routstr, "inference", "BTC", "routstr"],
      ],
    );
    const paid = report.crypto[1];
    // The coin amount is what the dollars stood for at the stand-in's bitcoin price.
    assert.ok(paid.usd > 0 && Math.abs(Number(paid.amount) * 100_000 - paid.usd) < 1e-3);
  });

  test("a filled balance is a top-up entry, and a malformed one is refused", async () => {
    const filled = { asset: "USDC", amount: "25.00", usd: 25, at: "2030-01-01T00:00:00.000Z" };
    assert.equal((await agent.call("POST", "/control/crypto-top-up", filled)).status, 204);
    assert.equal(
      (await agent.call("POST", "/control/crypto-top-up", { asset: "ETH", amount: "1" })).status,
      400,
    );
    assert.equal(
      (await agent.call("POST", "/control/crypto-top-up", { asset: "BTC", amount: "-1" })).status,
      400,
    );
    const last = (await usage(agent)).crypto.at(-1);
    assert.deepEqual(last, {
      at: "2030-01-01T00:00:00.000Z",
      kind: "top-up",
      provider: "venice",
      where: "Venice wallet",
      asset: "USDC",
      amount: "25.00",
      usd: 25,
    });
  });

  test("an answer asked again follows each change: a run finished, a balance filled, a project removed", async () => {
    const { id: kept } = await createProject(agent, "Kept");
    const { id: removed } = await createProject(agent, "Removed");
    await finishedRun(kept);
    await finishedRun(removed, "routstr", "");
    const runIds = (report: { runs: { runId: string }[] }) => report.runs.map((run) => run.runId);
    const before = await usage(agent);
    assert.equal(runIds(await usage(agent, `?projectId=${kept}`)).length, 1);

    const later = await finishedRun(kept, "venice-wallet", "kimi-k2-7-code");
    const afterRun = await usage(agent);
    assert.deepEqual(runIds(afterRun), [...runIds(before), later]);
    assert.equal(runIds(await usage(agent, `?projectId=${kept}`)).length, 2);
    assert.ok(afterRun.total.input > before.total.input);
    assert.equal(afterRun.crypto.length, before.crypto.length + 1);

    // A filling dated before every run is listed first: the list is in time order.
    const early = { asset: "BTC", amount: "0.001", usd: 100, at: "2000-01-01T00:00:00.000Z" };
    assert.equal((await agent.call("POST", "/control/crypto-top-up", early)).status, 204);
    const afterFilling = await usage(agent);
    assert.equal(afterFilling.crypto.length, afterRun.crypto.length + 1);
    assert.equal(afterFilling.crypto[0].at, early.at);

    assert.equal((await agent.call("DELETE", `/projects/${removed}`)).status, 204);
    const afterRemoval = await usage(agent);
    assert.equal(afterRemoval.runs.length, afterFilling.runs.length - 1);
    assert.ok(afterRemoval.runs.every((run: { projectId?: string }) => run.projectId !== removed));
    assert.equal((await usage(agent, `?projectId=${removed}`)).runs.length, 0);
  });

  test("crypto runs started together are each recorded", async () => {
    const { id } = await createProject(agent, "Together");
    const runIds = await Promise.all(
      Array.from({ length: 6 }, (_, index) =>
        finishedRun(id, index % 2 ? "venice-wallet" : "routstr", "kimi-k2-7-code"),
      ),
    );
    const paid = (await usage(agent, `?projectId=${id}`)).crypto.map(
      (entry: { runId: string }) => entry.runId,
    );
    assert.deepEqual([...paid].sort(), [...runIds].sort());
  });
});
