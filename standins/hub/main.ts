// The Hub stand-in as a program: serves the fixture folder given by --root; prints PORT=<n>.
import { portArgument, runProgram } from "../lib/program.ts";
import { startHub } from "./index.ts";

runProgram(async () => {
  const argv = process.argv.slice(2);
  const at = argv.indexOf("--root");
  if (at === -1 || !argv[at + 1]) throw new Error("usage: hub --root <fixture folder> [--port <n>]");
  const hub = await startHub({ root: argv[at + 1], port: portArgument(argv) });
  console.log(`PORT=${hub.port}`);
  return hub;
});
