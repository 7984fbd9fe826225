// The run's `plugins` member for 20 enabled plug-ins of 5 secrets each, through a vault bridge that
// answers each call in 2 ms; the plug-in list comes from a local answer, so only the page's side counts.
import { performance } from "node:perf_hooks";
import { setAgentConnection } from "../../app/src/agent/connection";
import { pluginSecretsForRun } from "../../app/src/settings/plugins/secrets";

const bridgeMs = 2;
const rounds = 30;
const pluginCount = 20;
const secretsEach = 5;
const targetMs = 30;

const sleep = (ms: number) => new Promise((resolve) => setTimeout(resolve, ms));
const fieldNames = Array.from(
  { length: secretsEach },
  (_, i) => `KEY_${i + 1}`,
);
const plugins = Array.from({ length: pluginCount }, (_, i) => ({
  manifest: { name: `plugin-${i + 1}`, title: `Plugin ${i + 1}` },
  enabled: true,
  secrets: fieldNames,
  values: {},
}));

Object.assign(globalThis, { window: globalThis });
(globalThis as unknown as { __QUILLMOOR__: unknown }).__QUILLMOOR__ = {
  async invoke(cmd: string, args: { name: string }) {
    await sleep(bridgeMs);
    return cmd === "secret_get" ? `value of ${args.name}` : null;
  },
  listen: () => () => {},
  emit: async () => {},
  channel: (onmessage: unknown) => ({ id: 1, onmessage }),
};
globalThis.fetch = async () =>
  new Response(JSON.stringify(plugins), {
    headers: { "content-type": "application/json" },
  });
setAgentConnection({ port: 1, token: "0".repeat(64) });

const first = await pluginSecretsForRun();
if (Object.keys(first ?? {}).length !== pluginCount)
  throw new Error("the member is missing plug-ins");
const times: number[] = [];
for (let round = 0; round < rounds; round++) {
  const start = performance.now();
  await pluginSecretsForRun();
  times.push(performance.now() - start);
}
times.sort((a, b) => a - b);
const median = times[Math.floor(times.length / 2)];
console.log(
  `pluginSecretsForRun, ${pluginCount} plug-ins × ${secretsEach} secrets, bridge ${bridgeMs} ms: median ${median.toFixed(1)} ms, worst ${times.at(-1)!.toFixed(1)} ms (target under ${targetMs} ms)`,
);
