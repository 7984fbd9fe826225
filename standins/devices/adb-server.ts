// An adb server on 127.0.0.1 speaking the host protocol the platform tools use: a 4-hex-digit
// length before every request, "OKAY" or "FAIL" with a length-prefixed message back.
import { createServer, type Server, type Socket } from "node:net";
import type { AdbDevice } from "./hardware.ts";

/** The protocol version Debian's platform tools (29) expect; any other makes them restart the server. */
const ADB_VERSION = 0x29;
/** No shell protocol: the tools then send plain `shell:` requests and read the raw output. */
const FEATURES = "cmd,stat_v2,fixed_push_mkdir,apex,abb";

export interface AdbEvents {
  /** A device opened an address (already mapped through its reverse ports) in a browser or app. */
  opened(device: AdbDevice, address: string): void;
}

const hex4 = (n: number) => n.toString(16).padStart(4, "0");
const okay = (payload?: string) =>
  payload === undefined
    ? Buffer.from("OKAY")
    : Buffer.from(`OKAY${hex4(Buffer.byteLength(payload))}${payload}`);
const fail = (message: string) => Buffer.from(`FAIL${hex4(Buffer.byteLength(message))}${message}`);

export function deviceLine(device: AdbDevice): string {
  if (device.state !== "device") return `${device.serial.padEnd(22)} ${device.state} transport_id:1`;
  const model = device.model.replace(/\s+/g, "_");
  return `${device.serial.padEnd(22)} device product:${model} model:${model} device:${model} transport_id:1`;
}

/** Reads length-prefixed requests off a socket; the rest of the bytes stay for the service. */
class RequestReader {
  private buffered = Buffer.alloc(0);
  private waiting: (() => void) | null = null;
  private ended = false;

  constructor(socket: Socket) {
    socket.on("data", (chunk: Buffer) => {
      this.buffered = Buffer.concat([this.buffered, chunk]);
      this.waiting?.();
    });
    socket.on("close", () => {
      this.ended = true;
      this.waiting?.();
    });
  }

  async take(size: number): Promise<Buffer | null> {
    while (this.buffered.length < size) {
      if (this.ended) return null;
      await new Promise<void>((resolve) => (this.waiting = resolve));
      this.waiting = null;
    }
    const out = this.buffered.subarray(0, size);
    this.buffered = this.buffered.subarray(size);
    return out;
  }

  async request(): Promise<string | null> {
    const head = await this.take(4);
    const size = head && Number.parseInt(head.toString("latin1"), 16);
    if (size === null || !Number.isInteger(size)) return null;
    return (await this.take(size))?.toString("utf8") ?? null;
  }
}

/** The address in an `am start … -d <url>` command, unquoted. */
export function startedAddress(command: string): string | undefined {
  const match = /(?:^|\s)-d\s+('([^']*)'|"([^"]*)"|(\S+))/.exec(command);
  return match ? (match[2] ?? match[3] ?? match[4]) : undefined;
}

export function startAdbServer(devices: AdbDevice[], events: AdbEvents, port = 0): Promise<Server> {
  const server = createServer((socket) => {
    socket.on("error", () => undefined);
    serve(socket).catch(() => socket.destroy());
  });

  const find = (serial: string | undefined) =>
    serial === undefined
      ? devices.find((d) => d.state === "device")
      : devices.find((d) => d.serial === serial);

  function transportProblem(device: AdbDevice | undefined, serial: string | undefined): string | null {
    if (!device) return serial === undefined ? "no devices/emulators found" : `device '${serial}' not found`;
    if (device.state === "unauthorized")
      return "device unauthorized.\nThis adb server's $ADB_VENDOR_KEYS is not set\nTry 'adb kill-server' if that seems wrong.\nOtherwise check for a confirmation dialog on your device.";
    if (device.state !== "device") return `device ${device.state}`;
    return null;
  }

  async function serve(socket: Socket): Promise<void> {
    const reader = new RequestReader(socket);
    let device: AdbDevice | undefined;
    for (;;) {
      const request = await reader.request();
      if (request === null) return void socket.end();
      if (request === "host:version") return void socket.end(okay(hex4(ADB_VERSION)));
      if (request === "host:kill") return void socket.end(okay());
      if (request === "host:devices" || request === "host:devices-l") {
        const lines = devices.map((d) =>
          request === "host:devices-l" ? deviceLine(d) : `${d.serial}\t${d.state}`,
        );
        return void socket.end(okay(lines.map((line) => `${line}\n`).join("")));
      }
      const features = /^host(?:-serial:(.+))?:features$/.exec(request);
      if (features) {
        const problem = transportProblem(find(features[1]), features[1]);
        return void socket.end(problem ? fail(problem) : okay(FEATURES));
      }
      const transport =
        /^host:(transport|tport):(?:serial:)?(.*)$/.exec(request) ??
        /^host:(transport-any|tport:any)$/.exec(request);
      if (transport) {
        const serial = transport[2] || undefined;
        device = find(serial);
        const problem = transportProblem(device, serial);
        if (problem) return void socket.end(fail(problem));
        // The newer form answers the transport id as 8 little-endian bytes.
        socket.write(
          transport[1] === "tport" ? Buffer.concat([okay(), Buffer.alloc(8, 0).fill(1, 0, 1)]) : okay(),
        );
        continue;
      }
      if (!device) return void socket.end(fail(`unknown host service '${request}'`));
      return deviceService(socket, reader, device, request);
    }
  }

  async function deviceService(socket: Socket, reader: RequestReader, device: AdbDevice, request: string) {
    const reverse = /^reverse:forward(?::norebind)?:tcp:(\d+);tcp:(\d+)$/.exec(request);
    if (reverse) {
      device.reverse.set(Number(reverse[1]), Number(reverse[2]));
      return void socket.end(Buffer.concat([okay(), okay()]));
    }
    const kill = /^reverse:killforward:tcp:(\d+)$/.exec(request);
    if (kill || request === "reverse:killforward-all") {
      if (kill) device.reverse.delete(Number(kill[1]));
      else device.reverse.clear();
      return void socket.end(Buffer.concat([okay(), okay()]));
    }
    const install = /^exec:cmd package '?install'?(?: \S+)*? -S (\d+)/.exec(request);
    if (install) {
      socket.write(okay());
      const apk = await reader.take(Number(install[1]));
      if (!apk) return void socket.end("Failure [INSTALL_FAILED_INVALID_APK]\n");
      await device.installHeld;
      device.installed.push(apk.length);
      return void socket.end("Success\n");
    }
    if (request.startsWith("shell:")) {
      const command = request.slice("shell:".length);
      const address = command.includes("am start") ? startedAddress(command) : undefined;
      socket.write(okay());
      if (address === undefined)
        return void socket.end(`/system/bin/sh: ${command.split(" ")[0]}: inaccessible or not found\n`);
      device.opened.push(address);
      events.opened(device, address);
      return void socket.end("Starting: Intent { act=android.intent.action.VIEW }\n");
    }
    socket.end(fail(`unknown service '${request}'`));
  }

  return new Promise((resolve, reject) => {
    server.once("error", reject);
    server.listen(port, "127.0.0.1", () => {
      server.off("error", reject);
      resolve(server);
    });
  });
}
