// The agent's address. Loading this module starts listening for the agent: the shell announces it
// with `sidecar-ready` and answers `sidecar_info` once it is known.
import { invoke, listen } from "../shell/bridge";
import { isDesktopApp } from "../shell/desktop";

export { isDesktopApp };

export interface SidecarInfo {
  port: number;
  token: string;
}

export const notInDesktopAppMessage = "The agent can only be reached inside the Quillmoor desktop app.";

const startedAt = Date.now();
let current: SidecarInfo | undefined;
const waiting = new Set<(info: SidecarInfo) => void>();
const addressListeners = new Set<(info: SidecarInfo) => void>();

function isSidecarInfo(value: unknown): value is SidecarInfo {
  if (typeof value !== "object" || value === null) return false;
  const { port, token } = value as Partial<SidecarInfo>;
  return typeof port === "number" && port > 0 && typeof token === "string" && token !== "";
}

/** The agent's address; waits for it inside the desktop application and fails at once outside it. */
export function agentConnection(): Promise<SidecarInfo> {
  if (current) return Promise.resolve(current);
  if (!isDesktopApp()) return Promise.reject(new Error(notInDesktopAppMessage));
  return new Promise((resolve) => waiting.add(resolve));
}

/** Stores the agent's address and releases every caller waiting for it. */
export function setAgentConnection(info: SidecarInfo): void {
  current = info;
  const released = [...waiting];
  waiting.clear();
  for (const resolve of released) resolve(info);
  for (const listener of addressListeners) listener(info);
}

/** Calls `listener` with every address stored from now on; returns the unsubscribe function. */
export function onAgentAddress(listener: (info: SidecarInfo) => void): () => void {
  addressListeners.add(listener);
  return () => addressListeners.delete(listener);
}

/**
 * Like `agentConnection`, but gives up once `limitMs` have passed since the page started without an
 * address; from then on it fails at once until an address arrives.
 */
export function agentConnectionWithin(limitMs: number): Promise<SidecarInfo> {
  if (current || !isDesktopApp()) return agentConnection();
  const remaining = startedAt + limitMs - Date.now();
  if (remaining <= 0) return Promise.reject(new Error("The agent has not started."));
  return new Promise((resolve, reject) => {
    const onAddress = (info: SidecarInfo) => {
      clearTimeout(timer);
      resolve(info);
    };
    const timer = setTimeout(() => {
      waiting.delete(onAddress);
      reject(new Error("The agent has not started."));
    }, remaining);
    waiting.add(onAddress);
  });
}

export function agentUrl(info: SidecarInfo, path: string): string {
  return `http://127.0.0.1:${info.port}${path}`;
}

export function agentHeaders(info: SidecarInfo): { authorization: string; "content-type": string } {
  return { authorization: `Bearer ${info.token}`, "content-type": "application/json" };
}

function startAgentConnection(): void {
  listen("sidecar-ready", (payload) => {
    if (isSidecarInfo(payload)) setAgentConnection(payload);
  });
  invoke("sidecar_info").then(
    (info) => {
      if (isSidecarInfo(info) && !current) setAgentConnection(info);
    },
    () => {
      // The event still brings the address.
    },
  );
}

if (isDesktopApp()) startAgentConnection();
