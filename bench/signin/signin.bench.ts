// From the browser's arrival at the agent's loopback address to the session in the vault: the page
// polls the agent once a second, so the target is one poll interval plus the code exchange, 1.2 s.
// The arrival is placed at a random moment of the poll cycle in each run. The sign-in client, the
// agent and the hosted service are the real page modules and the stand-ins, on loopback.
import { performance } from "node:perf_hooks";
import { resolve } from "node:path";
import { pathToFileURL } from "node:url";
import { cpus, loadavg } from "node:os";
import { hostedSettings } from "../../app/src/hosted/hostedSettings";

const targetMs = 1200;
const runs = 12;
const agentToken = "bench-agent-token";

interface Standins {
  startHosted(options: { log: (line: string) => void }): Promise<{
    url: string;
    publishableKey: string;
    close(): Promise<void>;
  }>;
  startAgent(options: { token: string; log: (line: string) => void }): Promise<{
    port: number;
    close(): Promise<void>;
  }>;
}

const standinsAddress = pathToFileURL(resolve(process.cwd(), "standins/index.mjs")).href;
const standins = (await import(standinsAddress)) as Standins;
const hosted = await standins.startHosted({ log: () => {} });
const agent = await standins.startAgent({ token: agentToken, log: () => {} });

let opened: (url: string) => void = () => {};
let sessionStored: () => void = () => {};
const vault = new Map<string, string>();
const bridgeAnswer = async (cmd: string, args: Record<string, unknown> = {}): Promise<unknown> => {
  switch (cmd) {
    case "sidecar_info":
      return { port: agent.port, token: agentToken };
    case "secret_get":
      return vault.get(String(args.name)) ?? null;
    case "secret_set":
      vault.set(String(args.name), String(args.value));
      if (args.name === "supabase.session") sessionStored();
      return null;
    case "secret_delete":
      vault.delete(String(args.name));
      return null;
    case "plugin:opener|open_url":
      opened(String(args.url));
      return null;
    default:
      return null;
  }
};
const page = globalThis as unknown as { window: unknown; __QUILLMOOR__: unknown };
page.window = globalThis;
page.__QUILLMOOR__ = {
  invoke: bridgeAnswer,
  listen: () => () => {},
  emit: async () => {},
  channel: (onmessage: unknown) => ({ id: 1, onmessage }),
};
Object.assign(hostedSettings, {
  authUrl: hosted.url,
  publishableKey: hosted.publishableKey,
  webApiBase: hosted.url,
});
const { hostedClient } = await import("../../app/src/hosted/hostedClient");
const { signInWithProvider } = await import("../../app/src/hosted/signIn");

const pause = (ms: number) => new Promise((done) => setTimeout(done, ms));
const times: number[] = [];
try {
  for (let run = 0; run < runs; run++) {
    const address = new Promise<string>((done) => (opened = done));
    const stored = new Promise<number>((done) => (sessionStored = () => done(performance.now())));
    const signingIn = signInWithProvider("github");
    const authorize = await fetch(await address, { redirect: "manual" });
    const callback = authorize.headers.get("location") ?? "";
    await pause(Math.random() * 1000);
    const arrived = performance.now();
    await fetch(callback);
    const at = await stored;
    await signingIn;
    times.push(at - arrived);
  }
} finally {
  await hostedClient.auth.stopAutoRefresh();
  await agent.close();
  await hosted.close();
}

const sorted = [...times].sort((a, b) => a - b);
const median = (sorted[(sorted.length - 1) >> 1] + sorted[sorted.length >> 1]) / 2;
console.log(
  `loopback callback to the session in the vault: best ${sorted[0].toFixed(1)} ms, median ${median.toFixed(1)} ms, ` +
    `worst ${sorted.at(-1)!.toFixed(1)} ms (${runs} runs); target under ${targetMs} ms; ` +
    `worst/target ${(sorted.at(-1)! / targetMs).toFixed(2)}`,
);
const [one, five] = loadavg();
console.log(
  `machine: ${cpus().length} cores, load average ${one.toFixed(1)} (1 min) / ${five.toFixed(1)} (5 min)`,
);
