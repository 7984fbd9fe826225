// The hardware stand-in as a program: one ready headset behind an adb server; prints PORT=<n>.
import { portArgument, runProgram } from "../lib/program.ts";
import { startDevices } from "./index.ts";

runProgram(async () => {
  const devices = await startDevices({ adbPort: portArgument(process.argv.slice(2)) });
  console.log(`PORT=${devices.adbPort}`);
  return devices;
});
