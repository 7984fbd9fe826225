// What the runs used, in all or for one project, and what was paid with crypto: model requests of
// runs paid from the Venice wallet or through Routstr, and balances filled.
import { join } from "node:path";
import { badRequest, optionalText, text, type Router } from "../../lib/http.ts";
import { readJsonFile, writeJsonFile } from "../../lib/files.ts";
import { usageOf } from "../runs/telemetry.ts";
import type { AgentContext } from "../context.ts";

/** Dollars a bitcoin stood for in this stand-in's market. */
const USD_PER_BTC = 100_000;

const CRYPTO_PROVIDERS = new Set(["venice-wallet", "routstr"]);

export interface CryptoUsageEntry {
  at: string;
  kind: "inference" | "top-up";
  provider: string;
  where: string;
  asset: "BTC" | "USDC";
  amount: string;
  usd: number | null;
  model?: string;
  projectId?: string;
  runId?: string;
}

interface ModelFigures {
  input: number;
  output: number;
  cacheRead: number;
  costUsd: number;
}

const rounded = (value: number) => Number(value.toFixed(6));
const hitRate = (input: number, cacheRead: number) =>
  input + cacheRead > 0 ? Number((cacheRead / (input + cacheRead)).toFixed(3)) : null;

/** A model request paid in coins: Venice in USDC from the wallet, Routstr in bitcoin. */
function inferenceEntry(
  provider: string,
  costUsd: number,
  at: number,
  run: { id: string; model: string; projectId: string },
): CryptoUsageEntry {
  const venice = provider === "venice-wallet";
  return {
    at: new Date(at).toISOString(),
    kind: "inference",
    provider: venice ? "venice" : "routstr",
    where: venice ? "api.venice.example" : "node.routstr.example",
    asset: venice ? "USDC" : "BTC",
    amount: venice ? costUsd.toFixed(6) : (costUsd / USD_PER_BTC).toFixed(8),
    usd: costUsd,
    ...(run.model ? { model: run.model } : {}),
    projectId: run.projectId,
    runId: run.id,
  };
}

export function usageRoutes(router: Router, ctx: AgentContext): void {
  const paidRunsFile = join(ctx.stateDir, "crypto-runs.json");
  const topUpsFile = join(ctx.stateDir, "crypto-top-ups.json");
  const paidRuns = async () => (await readJsonFile<Record<string, string>>(paidRunsFile)) ?? {};
  const topUps = async () => (await readJsonFile<CryptoUsageEntry[]>(topUpsFile)) ?? [];

  ctx.runStartHooks.push(async (runId, body) => {
    const provider = (body.provider as { provider?: unknown } | undefined)?.provider;
    if (typeof provider !== "string" || !CRYPTO_PROVIDERS.has(provider)) return;
    await writeJsonFile(paidRunsFile, { ...(await paidRuns()), [runId]: provider });
  });

  router.get("/usage", async ({ query }) => {
    const projectId = query.get("projectId") ?? undefined;
    const paid = new Map(Object.entries(await paidRuns()));
    const runs = ctx.runs
      .all()
      .filter((run) => projectId === undefined || run.record.projectId === projectId)
      .map((run) => ({ record: run.record, usage: usageOf(run.events) }))
      .filter(({ usage }) => usage.input + usage.output > 0);

    const byModel = new Map<string, ModelFigures>();
    const total = { costUsd: 0, input: 0, output: 0, cacheRead: 0 };
    const crypto: CryptoUsageEntry[] = [];
    for (const { record, usage } of runs) {
      const model = record.model || "unknown";
      const figures = byModel.get(model) ?? { input: 0, output: 0, cacheRead: 0, costUsd: 0 };
      figures.input += usage.input;
      figures.output += usage.output;
      figures.cacheRead += usage.cacheRead;
      figures.costUsd = rounded(figures.costUsd + usage.costUsd);
      byModel.set(model, figures);
      total.costUsd = rounded(total.costUsd + usage.costUsd);
      total.input += usage.input;
      total.output += usage.output;
      total.cacheRead += usage.cacheRead;
      const provider = paid.get(record.id);
      if (provider)
        crypto.push(inferenceEntry(provider, usage.costUsd, record.finishedAt ?? record.createdAt, record));
    }
    const fillings = (await topUps()).filter(
      (entry) => projectId === undefined || entry.projectId === projectId,
    );
    return {
      total: { costUsd: total.costUsd, input: total.input, output: total.output },
      cacheHitRate: hitRate(total.input, total.cacheRead),
      byModel: Object.fromEntries(
        [...byModel].map(([model, figures]) => [
          model,
          {
            input: figures.input,
            output: figures.output,
            cacheHitRate: hitRate(figures.input, figures.cacheRead),
            costUsd: figures.costUsd,
          },
        ]),
      ),
      runs: runs.map(({ record, usage }) => ({
        runId: record.id,
        projectId: record.projectId,
        engine: record.engine,
        model: record.model,
        createdAt: record.createdAt,
        usage: {
          input: usage.input,
          output: usage.output,
          cacheRead: usage.cacheRead,
          cacheWrite: usage.cacheWrite,
          costUsd: usage.costUsd,
        },
      })),
      crypto: [...crypto, ...fillings].sort((a, b) => a.at.localeCompare(b.at)),
    };
  });

  // A balance filled: what the spending stand-in records when the wallet or a Routstr node is topped up.
  router.post("/control/crypto-top-up", async ({ json }) => {
    const body = await json();
    const asset = text(body.asset, "asset");
    if (asset !== "BTC" && asset !== "USDC") throw badRequest("asset must be BTC or USDC");
    const amount = text(body.amount, "amount");
    if (!/^\d+(\.\d+)?$/.test(amount)) throw badRequest("amount must be a decimal text");
    const entry: CryptoUsageEntry = {
      at: optionalText(body.at, "at") ?? new Date().toISOString(),
      kind: "top-up",
      provider: asset === "USDC" ? "venice" : "routstr",
      where:
        optionalText(body.where, "where") ?? (asset === "USDC" ? "Venice wallet" : "node.routstr.example"),
      asset,
      amount,
      usd: typeof body.usd === "number" ? body.usd : null,
    };
    await writeJsonFile(topUpsFile, [...(await topUps()), entry]);
  });
}
