// The Hugging Face Hub: pin a file URL's revision to its commit, and list the layer files beside it.
import type { FetchFn } from "./workerFetch";

/** The Hub's origins; a build setting so that tests can point them at loopback. */
export const defaultHubOrigins: readonly string[] = (
  (import.meta.env?.VITE_USD_HUB_ORIGINS as string | undefined) ?? "https://huggingface.co https://hf.co"
)
  .split(/\s+/)
  .filter(Boolean);

export interface HubFile {
  origin: string;
  /** "models/", "datasets/", "spaces/" or "kernels/". */
  apiKind: string;
  /** The URL's prefix before the repository id, the kind included. */
  repoPrefix: string;
  repo: string;
  revision: string;
  /** The file's path in the repository. */
  path: string;
}

const commitPattern = /^[0-9a-f]{40}$/;

export function parseHubFile(
  url: string,
  origins: readonly string[] = defaultHubOrigins,
): HubFile | undefined {
  const bare = url.replace(/[?#].*$/s, "");
  const origin = origins.find((o) => bare.startsWith(`${o}/`));
  if (!origin) return undefined;
  const match = /^\/(?:(datasets|spaces|kernels)\/)?([^/]+\/[^/]+)\/resolve\/([^/]+)\/(.+)$/s.exec(
    bare.slice(origin.length),
  );
  if (!match) return undefined;
  const [, kind, repo, revision, path] = match;
  return {
    origin,
    apiKind: kind ? `${kind}/` : "models/",
    repoPrefix: `${origin}/${kind ? `${kind}/` : ""}`,
    repo,
    revision,
    path,
  };
}

export async function pinHubRevision(
  url: string,
  fetchFn: FetchFn,
  origins: readonly string[] = defaultHubOrigins,
): Promise<string> {
  try {
    const file = parseHubFile(url, origins);
    if (!file || commitPattern.test(file.revision)) return url;
    const response = await fetchFn(
      `${file.origin}/api/${file.apiKind}${file.repo}/revision/${file.revision}?expand%5B%5D=sha`,
    );
    if (!response.ok) return url;
    const sha = ((await response.json()) as { sha?: unknown })?.sha;
    if (typeof sha !== "string" || !commitPattern.test(sha)) return url;
    return url.replace(`/resolve/${file.revision}/`, `/resolve/${sha}/`);
  } catch {
    return url;
  }
}

export interface HubSibling {
  url: string;
  size: number;
}

const packageMarker = "com.nvidia.simready.packaging.json";
const maxSiblings = 256;
const maxSiblingBytes = 67_108_864;
const layerExtension = /\.(usd|usda|usdc)$/i;

const parentOf = (path: string) => (path.includes("/") ? path.slice(0, path.lastIndexOf("/")) : "");
const encodePath = (path: string) => path.replace(/%/g, "%25").replace(/#/g, "%23").replace(/\?/g, "%3F");

interface TreeEntry {
  type: string;
  path: string;
  size: number;
}

function readTree(value: unknown): TreeEntry[] {
  if (!Array.isArray(value)) return [];
  return value.flatMap((entry) =>
    typeof entry?.type === "string" && typeof entry?.path === "string"
      ? [
          {
            type: entry.type,
            path: entry.path,
            size: Number.isFinite(entry.size) ? Math.max(0, entry.size) : 0,
          },
        ]
      : [],
  );
}

export async function hubSiblingLayers(
  url: string,
  fetchFn: FetchFn,
  origins: readonly string[] = defaultHubOrigins,
): Promise<{ siblings: HubSibling[]; eager: boolean }> {
  const none = { siblings: [], eager: false };
  try {
    const file = parseHubFile(url, origins);
    if (!file) return none;
    const folder = parentOf(file.path);
    if (folder === "") return none;
    const depth = folder.split("/").length;
    const listed = depth === 1 ? folder : parentOf(folder);
    const response = await fetchFn(
      `${file.origin}/api/${file.apiKind}${file.repo}/tree/${file.revision}/${listed}?recursive=true`,
    );
    if (!response.ok) return none;
    const entries = readTree(await response.json());
    const has = (path: string) => entries.some((e) => e.path === path);
    const candidates = depth === 1 ? [folder] : [folder, parentOf(folder)];
    const packageFolder = candidates.find((f) => has(`${f}/${packageMarker}`));
    const base = packageFolder ?? folder;
    const baseUrl = `${file.repoPrefix}${file.repo}/resolve/${file.revision}/${base}/`;
    const siblings: HubSibling[] = [];
    let total = 0;
    for (const entry of entries) {
      if (entry.type !== "file" || !entry.path.startsWith(`${base}/`)) continue;
      if (!layerExtension.test(entry.path)) continue;
      if (siblings.length >= maxSiblings) break;
      if (total + entry.size > maxSiblingBytes) continue;
      total += entry.size;
      siblings.push({
        url: baseUrl + encodePath(entry.path.slice(base.length + 1)),
        size: entry.size,
      });
    }
    return { siblings, eager: packageFolder !== undefined };
  } catch {
    return none;
  }
}
