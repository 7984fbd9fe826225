// The one error every USD load failure raises.
import type { UsdLoadErrorCode } from "./types";

export interface UsdLoadErrorFields {
  url?: string;
  status?: number;
  cause?: unknown;
}

export class UsdLoadError extends Error {
  readonly code: UsdLoadErrorCode;
  readonly url?: string;
  readonly status?: number;

  constructor(code: UsdLoadErrorCode, message: string, fields: UsdLoadErrorFields = {}) {
    super(message, fields.cause === undefined ? undefined : { cause: fields.cause });
    this.name = "UsdLoadError";
    this.code = code;
    if (fields.url !== undefined) this.url = fields.url;
    if (fields.status !== undefined) this.status = fields.status;
  }
}

const resourceLimitPrefix = "resource limit exceeded: ";

/** "resource limit exceeded: …" failures of the load. */
export const resourceLimit = (text: string) => new UsdLoadError("fetch", `${resourceLimitPrefix}${text}`);

export const isResourceLimit = (error: unknown) =>
  error instanceof UsdLoadError && error.code === "fetch" && error.message.startsWith(resourceLimitPrefix);
