// The agent and hosted stand-ins, started in-process for suites that sign in for real.
import { resolve } from "node:path";

export interface RecordedRequest {
  method: string;
  path: string;
  headers: Record<string, string | string[] | undefined>;
}

export interface HostedStandin {
  url: string;
  publishableKey: string;
  requests: RecordedRequest[];
  close(): Promise<void>;
}

export interface AgentStandin {
  port: number;
  url: string;
  close(): Promise<void>;
}

interface Standins {
  startHosted(options: { log: (line: string) => void; accessTokenSeconds?: number }): Promise<HostedStandin>;
  startAgent(options: { token: string; log: (line: string) => void }): Promise<AgentStandin>;
}

// Loaded by Node itself, by address, so that neither the page's build nor its type check reads the
// stand-ins' sources.
const standinsModule = resolve(process.cwd(), "../standins/index.ts");

export async function loadStandins(): Promise<Standins> {
  return (await import(/* @vite-ignore */ standinsModule)) as Standins;
}
