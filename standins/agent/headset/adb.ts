// The Android platform tools as the agent uses them: Debian's `adb` on the PATH, always with
// `-P <port>`, and only once an adb server answers on that port, so adb never starts a server.
import { execFile } from "node:child_process";
import { connect } from "node:net";

export interface AdbDeviceRow {
  serial: string;
  model?: string;
  state: string;
}

export interface AdbTools {
  /** False when no adb server answers (the platform tools count as missing). */
  available(): Promise<boolean>;
  devices(): Promise<AdbDeviceRow[]>;
  run(args: string[]): Promise<string>;
}

export class AdbError extends Error {}

/** Does an adb server answer `host:version` on 127.0.0.1:<port>? */
export function adbAnswers(port: number): Promise<boolean> {
  return new Promise((resolve) => {
    const socket = connect({ host: "127.0.0.1", port });
    let answer = "";
    const done = (ok: boolean) => {
      socket.destroy();
      resolve(ok);
    };
    socket.setTimeout(2000, () => done(false));
    socket.on("error", () => done(false));
    socket.on("connect", () => socket.write("000chost:version"));
    socket.on("data", (chunk) => {
      answer += chunk.toString("latin1");
      if (answer.length >= 4) done(answer.startsWith("OKAY"));
    });
    socket.on("end", () => done(answer.startsWith("OKAY")));
  });
}

/** Rows of `adb devices -l`: serial, state, then `key:value` pairs. */
export function parseDeviceList(output: string): AdbDeviceRow[] {
  const rows: AdbDeviceRow[] = [];
  for (const line of output.split("\n")) {
    const words = line.trim().split(/\s+/);
    if (words.length < 2 || line.startsWith("List of devices") || line.startsWith("*")) continue;
    const [serial, state, ...pairs] = words;
    const model = pairs
      .find((pair) => pair.startsWith("model:"))
      ?.slice("model:".length)
      .replace(/_/g, " ");
    rows.push(model ? { serial, model, state } : { serial, state });
  }
  return rows;
}

export function adbTools(port: number | undefined, command = "adb"): AdbTools {
  const available = () => (port === undefined ? Promise.resolve(false) : adbAnswers(port));
  async function run(args: string[]): Promise<string> {
    if (port === undefined || !(await available())) throw new AdbError("The adb server does not answer.");
    return new Promise((resolve, reject) => {
      execFile(command, ["-P", String(port), ...args], { timeout: 30_000 }, (error, stdout, stderr) => {
        if (error)
          reject(new AdbError((stderr || stdout || error.message).trim().replace(/^adb: error: /, "")));
        else resolve(stdout);
      });
    });
  }
  return {
    available,
    run,
    devices: async () => parseDeviceList(await run(["devices", "-l"])),
  };
}

/** Headsets among adb devices, told apart from phones by their model. */
export const isHeadsetModel = (model: string | undefined) =>
  /quest|pico|vive|android xr|xreal|magic leap|glasses/i.test(model ?? "");
