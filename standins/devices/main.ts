// The hardware stand-in as a program: one ready headset behind an adb server; prints PORT=<n>.
// With QUILLMOOR_PARENT_PID it ends with that process.
import { portArgument, runProgram, watchParent } from "../lib/program.ts";
import { startDevices } from "./index.ts";

runProgram(async () => {
  watchParent(process.env.QUILLMOOR_PARENT_PID);
  const devices = await startDevices({ adbPort: portArgument(process.argv.slice(2)) });
  console.log(`PORT=${devices.adbPort}`);
  return devices;
});
