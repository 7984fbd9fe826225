// Turns whatever ended a load inside the worker into the `error` message's fields.

export const outOfMemoryWords =
  /out of memory|memory allocation|allocation failed|memory size exceeded|could not allocate/i;

const threeGiB = 3 * 2 ** 30;

export interface WorkerErrorFields {
  code: string;
  message: string;
  url?: string;
  status?: number;
}

function isRuntimeError(error: unknown): boolean {
  return (
    typeof WebAssembly !== "undefined" &&
    typeof WebAssembly.RuntimeError === "function" &&
    error instanceof WebAssembly.RuntimeError
  );
}

/** A WebAssembly runtime error, a range error or an engine-internal error: the module broke. */
export const isTrap = (error: unknown) =>
  isRuntimeError(error) ||
  error instanceof RangeError ||
  (error instanceof Error && error.name === "InternalError");

export function workerErrorRecord(
  error: unknown,
  memoryBytes: number,
  lastPanic: string | undefined,
): WorkerErrorFields {
  const own = (typeof error === "object" && error !== null ? error : {}) as {
    code?: unknown;
    url?: unknown;
    status?: unknown;
    message?: unknown;
  };
  const record: WorkerErrorFields = {
    code: typeof own.code === "string" ? own.code : "compose",
    message: error instanceof Error || typeof own.message === "string" ? String(own.message) : String(error),
  };
  if (typeof own.url === "string") record.url = own.url;
  if (typeof own.status === "number") record.status = own.status;
  if (record.code !== "compose") return record;

  const base = record.message;
  const gib = (memoryBytes / 2 ** 30).toFixed(1);
  const outOfMemory = `scene too large to load: ran out of memory (${gib} GiB of WebAssembly memory in use): ${base}`;
  if (outOfMemoryWords.test(base) || (isRuntimeError(error) && memoryBytes > threeGiB))
    return { ...record, message: outOfMemory };
  if (!isTrap(error)) return record;
  if (lastPanic) return { ...record, message: `${base}: ${lastPanic}` };
  if (/out of bounds|call stack|recursion/i.test(base))
    return {
      ...record,
      message: `stack overflow: the scene nests too deeply to read (${base})`,
    };
  if (/unreachable/i.test(base)) return { ...record, message: outOfMemory };
  return record;
}
