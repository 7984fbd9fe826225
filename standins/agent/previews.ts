// The projects' preview servers: one per project, started on demand, ending with the agent.
import { startPreviewServer, type PreviewServer } from "../preview/server.ts";

export class PreviewServers {
  private readonly running = new Map<string, Promise<PreviewServer>>();

  /** The project's preview, started unless it already runs. */
  async start(id: string, projectDir: string): Promise<PreviewServer> {
    let server = this.running.get(id);
    if (!server) {
      server = startPreviewServer(projectDir);
      this.running.set(id, server);
      server.catch(() => this.running.delete(id));
    }
    return server;
  }

  async stop(id: string): Promise<void> {
    const server = this.running.get(id);
    this.running.delete(id);
    await (await server?.catch(() => undefined))?.close();
  }

  async stopAll(): Promise<void> {
    await Promise.all([...this.running.keys()].map((id) => this.stop(id)));
  }
}
