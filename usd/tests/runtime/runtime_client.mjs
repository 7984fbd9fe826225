// A client of the USD runtime program for the contract tests: one child, requests in order.
import { spawn } from "node:child_process";
import { createInterface } from "node:readline";
import { join } from "node:path";

export function startRuntime(dir = process.env.USD_RUNTIME_DIR) {
  if (!dir) throw new Error("USD_RUNTIME_DIR names the folder of the built usd-runtime");
  const child = spawn(join(dir, "usd-runtime"), [], { stdio: ["pipe", "pipe", "inherit"] });
  const waiting = [];
  createInterface({ input: child.stdout }).on("line", (line) => waiting.shift()?.(JSON.parse(line)));
  let id = 0;
  return {
    /** The raw answer line of one request record (or text). */
    send(request) {
      return new Promise((resolve) => {
        waiting.push(resolve);
        child.stdin.write(
          `${typeof request === "string" ? request : JSON.stringify({ id: ++id, ...request })}\n`,
        );
      });
    },
    /** The answer of a request that must succeed. */
    async ok(request) {
      const line = await this.send(request);
      if (!line.ok) throw new Error(`${request.op}: ${line.status} ${line.message}`);
      return line.answer;
    },
    stop: () => child.kill(),
  };
}
