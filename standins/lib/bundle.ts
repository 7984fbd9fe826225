// App bundles: a folder's files as a gzip tar, and the careful reading of one that came from outside.
import { Header, Pack, Parser, ReadEntry } from "tar";

/** What a bundle may hold at most once unpacked. */
export interface BundleLimits {
  files: number;
  bytes: number;
}

export const BUNDLE_LIMITS: BundleLimits = { files: 20_000, bytes: 512 * 1024 * 1024 };

/** A bundle that must not be used; the message says why. */
export class BundleError extends Error {}

/** Files added from memory rather than from the folder. */
export type ExtraFiles = Record<string, string | Buffer>;

/** Packs the given folder-relative files (and any extra ones) as a gzip tar. */
export async function packFiles(root: string, paths: string[], extra: ExtraFiles = {}): Promise<Buffer> {
  const pack = new Pack({ cwd: root, gzip: true, portable: true, noDirRecurse: true });
  const chunks: Buffer[] = [];
  pack.on("data", (chunk: Buffer) => chunks.push(chunk));
  const done = new Promise<void>((resolve, reject) => {
    pack.on("end", resolve);
    pack.on("error", reject);
  });
  for (const path of paths) pack.add(path);
  for (const [path, content] of Object.entries(extra)) {
    const data = Buffer.from(content);
    const header = new Header({ path, mode: 0o644, size: data.length, type: "File", mtime: new Date(0) });
    header.encode();
    const entry = new ReadEntry(header);
    pack.add(entry);
    entry.end(data);
  }
  pack.end();
  await done;
  return Buffer.concat(chunks);
}

/** Why a bundle path may not be written, or undefined when it may. */
export function bundlePathProblem(path: string): string | undefined {
  if (path === "" || path.includes("\0") || path.includes("\\")) return `a path that is not allowed: ${path}`;
  if (path.startsWith("/") || /^[A-Za-z]:/.test(path)) return `an absolute path: ${path}`;
  for (const segment of path.split("/")) {
    if (segment === "..") return `a path that leads out of the project: ${path}`;
    if (segment === "" || segment === ".") return `a path that is not allowed: ${path}`;
    if (segment.toLowerCase() === ".git") return `version-control files: ${path}`;
  }
  return undefined;
}

const FILE_TYPES = new Set(["File", "OldFile", "ContiguousFile"]);

/** A bundle entry's path as written, without a leading `./` and a folder's trailing slash. */
function entryPath(raw: string): string {
  const path = raw.startsWith("./") ? raw.slice(2) : raw;
  return path.endsWith("/") ? path.slice(0, -1) : path;
}

/**
 * Reads a gzip tar from outside, handing each regular file to `onFile` in order. Links, devices,
 * absolute or escaping paths, version-control files and bundles over the limits are refused with
 * a `BundleError` before anything further is handed on.
 */
export async function readBundle(
  bytes: Buffer,
  onFile: (path: string, data: Buffer) => Promise<void>,
  limits: BundleLimits = BUNDLE_LIMITS,
): Promise<{ files: number; bytes: number }> {
  let files = 0;
  let total = 0;
  let problem: Error | undefined;
  let writes = Promise.resolve();
  const parser = new Parser({
    strict: true,
    onReadEntry(entry) {
      if (problem) return entry.resume();
      problem = entryProblem(entry);
      if (!problem && FILE_TYPES.has(entry.type)) {
        files += 1;
        total += entry.size;
        if (files > limits.files) problem = new BundleError(`more than ${limits.files} files`);
        else if (total > limits.bytes)
          problem = new BundleError(`more than ${Math.round(limits.bytes / 1048576)} MiB unpacked`);
      }
      if (problem || !FILE_TYPES.has(entry.type)) return entry.resume();
      const chunks: Buffer[] = [];
      entry.on("data", (chunk: Buffer) => chunks.push(chunk));
      entry.on("end", () => {
        const path = entryPath(entry.path);
        const data = Buffer.concat(chunks);
        writes = writes.then(() => (problem ? undefined : onFile(path, data)));
        writes.catch((error: Error) => (problem ??= error));
      });
    },
  });
  await new Promise<void>((resolve, reject) => {
    parser.on("end", resolve);
    parser.on("error", (error: Error) =>
      reject(new BundleError(`it is not a readable archive (${error.message})`)),
    );
    parser.end(bytes);
  });
  await writes.catch(() => undefined);
  if (problem) throw problem;
  return { files, bytes: total };
}

function entryProblem(entry: ReadEntry): BundleError | undefined {
  if (!FILE_TYPES.has(entry.type) && entry.type !== "Directory")
    return new BundleError(`a link or special file: ${entry.path}`);
  const problem = bundlePathProblem(entryPath(entry.path));
  return problem ? new BundleError(`it holds ${problem}`) : undefined;
}
