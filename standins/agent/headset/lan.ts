// Projects shared on the local network: one share server per project in front of its preview,
// started only when the user asks and ended by Stop or when the agent stops.
import { forwardRead } from "../share/forward.ts";
import { startShareServer, type ShareServer } from "../share/share-server.ts";

export interface LanShare {
  server: ShareServer;
  /** The preview's link path on the share (`/<token>/`). */
  previewPath: string;
  urls: string[];
}

export class LanShares {
  private readonly shares = new Map<string, Promise<LanShare>>();

  constructor(private readonly addresses: readonly string[]) {}

  /** The project's share, started unless it runs; `previewPort` is its loopback preview server. */
  share(projectId: string, previewPort: number): Promise<LanShare> {
    let share = this.shares.get(projectId);
    if (!share) {
      share = startLanShare(this.addresses, previewPort);
      this.shares.set(projectId, share);
      share.catch(() => this.shares.delete(projectId));
    }
    return share;
  }

  get(projectId: string): Promise<LanShare | undefined> {
    return this.shares.get(projectId)?.catch(() => undefined) ?? Promise.resolve(undefined);
  }

  async stop(projectId: string): Promise<void> {
    const share = this.get(projectId);
    this.shares.delete(projectId);
    await (await share)?.server.close();
  }

  async stopAll(): Promise<void> {
    await Promise.all([...this.shares.keys()].map((id) => this.stop(id)));
  }
}

async function startLanShare(addresses: readonly string[], previewPort: number): Promise<LanShare> {
  const server = await startShareServer(addresses);
  const { token, urls } = server.add((req, res, path) => forwardRead(req, res, previewPort, path), {
    cookie: true,
  });
  return { server, previewPath: `/${token}/`, urls };
}
