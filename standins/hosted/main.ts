// The hosted stand-in as a program: prints PORT=<n> once it listens on 127.0.0.1.
import { portArgument, runProgram } from "../lib/program.ts";
import { startHosted } from "./index.ts";

runProgram(async () => {
  const hosted = await startHosted({
    port: portArgument(process.argv.slice(2)),
    publishableKey: process.env.QUILLMOOR_HOSTED_KEY || undefined,
  });
  console.log(`publishable key: ${hosted.publishableKey}`);
  console.log(`PORT=${hosted.port}`);
  return hosted;
});
