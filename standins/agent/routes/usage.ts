// What the runs used, in all or for one project, and what was paid with crypto: model requests of
// runs paid from the Venice wallet or through Routstr, and balances filled.
import { join } from "node:path";
import { badRequest, handled, optionalText, sendJsonText, text, type Router } from "../../lib/http.ts";
import { readOptional, writeJsonFile } from "../../lib/files.ts";
import type { StoredRun } from "../runs/store.ts";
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

type UsageFigures = ReturnType<typeof usageOf>;

// A run's figures hold until its events change; events are only ever added.
const figuresSeen = new WeakMap<StoredRun, { events: number; usage: UsageFigures }>();

function runUsage(run: StoredRun): UsageFigures {
  const seen = figuresSeen.get(run);
  if (seen?.events === run.events.length) return seen.usage;
  const usage = usageOf(run.events);
  figuresSeen.set(run, { events: run.events.length, usage });
  return usage;
}

const byTime = (a: CryptoUsageEntry, b: CryptoUsageEntry) => (a.at < b.at ? -1 : a.at > b.at ? 1 : 0);

export function usageRoutes(router: Router, ctx: AgentContext): void {
  const paidRunsFile = join(ctx.stateDir, "crypto-runs.json");
  const topUpsFile = join(ctx.stateDir, "crypto-top-ups.json");
  const fileText = async (path: string) => (await readOptional(path))?.toString("utf8");
  const parsed = <T>(text: string | undefined, empty: T): T =>
    text === undefined ? empty : (JSON.parse(text) as T);
  const paidRuns = async () => parsed<Record<string, string>>(await fileText(paidRunsFile), {});
  const topUps = async () => parsed<CryptoUsageEntry[]>(await fileText(topUpsFile), []);

  // Each change reads the file and writes it whole: two at once would lose one of them.
  let writes: Promise<void> = Promise.resolve();
  const change = (update: () => Promise<void>) => {
    const done = writes.then(update);
    writes = done.catch(() => {});
    return done;
  };

  ctx.runStartHooks.push(async (runId, body) => {
    const provider = (body.provider as { provider?: unknown } | undefined)?.provider;
    if (typeof provider !== "string" || !CRYPTO_PROVIDERS.has(provider)) return;
    await change(async () => writeJsonFile(paidRunsFile, { ...(await paidRuns()), [runId]: provider }));
  });

  // The answer is built once for each state of the runs and the two crypto files, and kept as its
  // bytes: building, writing out and encoding tens of thousands of runs again for every request was
  // most of its time.
  let kept:
    { revision: number; paidText?: string; topUpsText?: string; texts: Map<string, Buffer> } | undefined;

  router.get("/usage", async ({ query, res }) => {
    const projectId = query.get("projectId") ?? undefined;
    const revision = ctx.runs.revision;
    const paidText = await fileText(paidRunsFile);
    const topUpsText = await fileText(topUpsFile);
    if (kept?.revision !== revision || kept.paidText !== paidText || kept.topUpsText !== topUpsText)
      kept = { revision, paidText, topUpsText, texts: new Map() };
    let answer = kept.texts.get(projectId ?? "");
    if (answer === undefined) {
      answer = Buffer.from(
        JSON.stringify(
          usageReport(
            ctx.runs.all(),
            projectId,
            parsed<Record<string, string>>(paidText, {}),
            parsed<CryptoUsageEntry[]>(topUpsText, []),
          ),
        ),
      );
      kept.texts.set(projectId ?? "", answer);
    }
    sendJsonText(res, 200, answer);
    return handled;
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
    await change(async () => writeJsonFile(topUpsFile, [...(await topUps()), entry]));
  });
}

function usageReport(
  stored: readonly StoredRun[],
  projectId: string | undefined,
  paidRuns: Record<string, string>,
  topUps: readonly CryptoUsageEntry[],
) {
  const paid = new Map(Object.entries(paidRuns));
  const runs = stored
    .filter((run) => projectId === undefined || run.record.projectId === projectId)
    .map((run) => ({ record: run.record, usage: runUsage(run) }))
    .filter(({ usage }) => usage.input + usage.output > 0);

  const byModel = new Map<string, ModelFigures>();
  const total = { costUsd: 0, input: 0, output: 0, cacheRead: 0 };
  const crypto: CryptoUsageEntry[] = [];
  for (const { record, usage } of runs) {
    const model = record.model || "unknown";
    const figures = byModel.get(model) ?? {
      input: 0,
      output: 0,
      cacheRead: 0,
      costUsd: 0,
    };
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
  const fillings = topUps.filter((entry) => projectId === undefined || entry.projectId === projectId);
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
    crypto: [...crypto, ...fillings].sort(byTime),
  };
}
