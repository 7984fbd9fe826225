// The download host as a program: --cert, --key, --root; prints PORT=<n> once it listens.
import { readFileSync } from "node:fs";
import { portArgument, runProgram } from "../lib/program.ts";
import { startDownloads } from "./downloads.ts";

function option(argv: string[], name: string): string {
  const index = argv.indexOf(name);
  if (index === -1 || !argv[index + 1]) throw new Error(`missing ${name}`);
  return argv[index + 1];
}

runProgram(async () => {
  const argv = process.argv.slice(2);
  const downloads = await startDownloads({
    port: portArgument(argv),
    cert: readFileSync(option(argv, "--cert")),
    key: readFileSync(option(argv, "--key")),
    root: option(argv, "--root"),
  });
  console.log(`PORT=${downloads.port}`);
  return downloads;
});
