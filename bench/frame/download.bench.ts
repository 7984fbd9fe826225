// Budgeted agent downloads against a plain fetch of the same body: throughput of a download within
// the 64 MiB preview budget, and how soon an answer without a declared length is stopped once it
// passes the budget.
import { createServer, type Server } from "node:http";
import { performance } from "node:perf_hooks";
import { agentBlob, setAgentConnection } from "../../app/src/agent";

const MiB = 1024 * 1024;
const budget = 64 * MiB;
const chunk = Buffer.alloc(64 * 1024, 7);
const rounds = 5;

/** Serves `/exact` (the budget, with its length) and `/endless` (no length, never ends on its own). */
function startServer(): Promise<{
  server: Server;
  port: number;
  sent: () => number;
}> {
  let sent = 0;
  const server = createServer((request, response) => {
    if (request.url === "/exact") {
      response.writeHead(200, {
        "content-length": String(budget),
        "content-type": "model/vnd.usdz+zip",
      });
      let left = budget;
      const pump = () => {
        while (left > 0) {
          const piece = chunk.subarray(0, Math.min(chunk.length, left));
          left -= piece.length;
          if (!response.write(piece)) return void response.once("drain", pump);
        }
        response.end();
      };
      return pump();
    }
    response.writeHead(200, { "content-type": "model/vnd.usdz+zip" });
    const pump = () => {
      while (!response.destroyed) {
        sent += chunk.length;
        if (!response.write(chunk)) return void response.once("drain", pump);
      }
    };
    response.on("close", () => response.destroy());
    pump();
  });
  return new Promise((resolve) =>
    server.listen(0, "127.0.0.1", () => {
      const address = server.address();
      resolve({
        server,
        port: typeof address === "object" && address ? address.port : 0,
        sent: () => sent,
      });
    }),
  );
}

async function median(run: () => Promise<void>): Promise<number> {
  const times: number[] = [];
  for (let i = 0; i < rounds; i++) {
    const start = performance.now();
    await run();
    times.push(performance.now() - start);
  }
  return times.sort((a, b) => a - b)[Math.floor(rounds / 2)];
}

const { server, port, sent } = await startServer();
setAgentConnection({ port, token: "0".repeat(64) });
const url = `http://127.0.0.1:${port}`;

const plainDownload = async () => {
  const blob = await (await fetch(`${url}/exact`)).blob();
  if (blob.size !== budget) throw new Error("short body");
};
const budgetedDownload = async () => {
  const blob = await agentBlob("/exact", undefined, budget);
  if (blob.size !== budget) throw new Error("short body");
};
// Warm both roads up before timing them.
await plainDownload();
await budgetedDownload();
const plain = await median(plainDownload);
const budgeted = await median(budgetedDownload);
const mbps = (ms: number) => (budget / MiB / (ms / 1000)).toFixed(0);
console.log(
  `64 MiB download: plain fetch ${plain.toFixed(1)} ms (${mbps(plain)} MiB/s), budgeted ${budgeted.toFixed(1)} ms (${mbps(budgeted)} MiB/s), ratio ${(budgeted / plain).toFixed(2)}`,
);

const before = sent();
const start = performance.now();
const refused = await agentBlob("/endless", undefined, budget).then(
  () => false,
  () => true,
);
const stopMs = performance.now() - start;
await new Promise((resolve) => setTimeout(resolve, 200));
console.log(
  `over-budget stream without a length: refused ${refused}, after ${stopMs.toFixed(1)} ms; the server wrote ${((sent() - before) / MiB).toFixed(1)} MiB before the client stopped reading (budget 64 MiB)`,
);
server.closeAllConnections();
server.close();
