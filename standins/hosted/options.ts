import type { HostedFailures } from "./catalog-fixtures.ts";

/** Settings of the hosted stand-in. */
export interface HostedOptions {
  /** Port to bind on 127.0.0.1; 0 (default) picks a free one. */
  port?: number;
  /** The sign-in service's publishable client key that requests must carry as `apikey`. */
  publishableKey?: string;
  /** Origins allowed through CORS; default any (the real services serve every origin). */
  allowedOrigins?: string[];
  /** Where log lines (including the one-time e-mail codes) go; default standard output. */
  log?: (line: string) => void;
  /** The online template catalogue's cards (default none: the built-in catalogue stands). */
  templates?: Record<string, unknown>[];
  /** Requests that fail on purpose; the caller may change the record while the stand-in runs. */
  failures?: HostedFailures;
  /** Lifetime of an access token in seconds (default one hour). */
  accessTokenSeconds?: number;
  /**
   * Further origins a sign-in may return to. Loopback HTTP addresses and the app's own
   * `quillmoor:` links are always allowed.
   */
  redirectOrigins?: string[];
}

/** The development publishable key: the service's 15-character prefix and 31 characters. */
export const DEV_PUBLISHABLE_KEY = "sb_publishable_quillmoorlocaldevelopmentkey000";
