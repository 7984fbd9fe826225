// A preview opened in a USB headset: the headset's `localhost:<port>` is mapped back to a loopback
// front of the preview server (adb reverse), so the headset gets a secure context without a
// certificate and nothing listens beyond 127.0.0.1.
import { createServer, type Server } from "node:http";
import { closeServer, HttpError, listenLoopback, sendError } from "../../lib/http.ts";
import { forwardRead } from "../share/forward.ts";
import type { AdbTools } from "./adb.ts";

interface Front {
  server: Server;
  port: number;
  serial: string;
}

export class UsbOpens {
  private readonly fronts = new Map<string, Front>();

  constructor(private readonly adb: AdbTools) {}

  /** Opens the project's preview (on `previewPort`) in the headset's browser; answers the address. */
  async open(projectId: string, serial: string, previewPort: number): Promise<string> {
    const rows = await this.adb.devices();
    const row = rows.find((d) => d.serial === serial);
    if (!row) throw new HttpError(404, "That headset is no longer connected.");
    if (row.state === "unauthorized") throw new HttpError(409, "Allow USB debugging in the headset first.");
    if (row.state !== "device") throw new HttpError(409, `The headset is ${row.state}.`);
    await this.close(projectId);
    const front = await this.front(previewPort, serial);
    this.fronts.set(projectId, front);
    const url = `http://localhost:${front.port}/`;
    try {
      await this.adb.run(["-s", serial, "reverse", `tcp:${front.port}`, `tcp:${front.port}`]);
      await this.adb.run([
        "-s",
        serial,
        "shell",
        "am",
        "start",
        "-a",
        "android.intent.action.VIEW",
        "-d",
        `'${url}'`,
      ]);
    } catch (error) {
      await this.close(projectId);
      throw new HttpError(502, error instanceof Error ? error.message : String(error));
    }
    return url;
  }

  private async front(previewPort: number, serial: string): Promise<Front> {
    let port = 0;
    const server = createServer((req, res) => {
      const allowed = req.headers.host === `localhost:${port}` || req.headers.host === `127.0.0.1:${port}`;
      Promise.resolve()
        .then(() => {
          if (!allowed) throw new HttpError(421, "misdirected request");
          return forwardRead(req, res, previewPort, req.url ?? "/");
        })
        .catch((error: unknown) => sendError(res, error));
    });
    port = await listenLoopback(server, 0);
    return { server, port, serial };
  }

  async close(projectId: string): Promise<void> {
    const front = this.fronts.get(projectId);
    if (!front) return;
    this.fronts.delete(projectId);
    await this.adb
      .run(["-s", front.serial, "reverse", "--remove", `tcp:${front.port}`])
      .catch(() => undefined);
    await closeServer(front.server);
  }

  async closeAll(): Promise<void> {
    await Promise.all([...this.fronts.keys()].map((id) => this.close(id)));
  }
}
