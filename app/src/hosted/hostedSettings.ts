// The hosted services' addresses and the sign-in client key, fixed when the page is built.

declare global {
  interface ImportMetaEnv {
    readonly QUILLMOOR_HOSTED_AUTH_URL?: string;
    readonly QUILLMOOR_HOSTED_KEY?: string;
    readonly QUILLMOOR_WEB_API_BASE?: string;
  }
}

export interface HostedSettings {
  /** The sign-in service's origin; its API lives under /auth/v1. */
  authUrl: string;
  /** The publishable client key; empty when this build does not sign in. */
  publishableKey: string;
  /** The maker's web site, without a trailing slash. */
  webApiBase: string;
}

export const hostedSettings: HostedSettings = {
  authUrl: import.meta.env.QUILLMOOR_HOSTED_AUTH_URL ?? "",
  publishableKey: import.meta.env.QUILLMOOR_HOSTED_KEY ?? "",
  webApiBase: (import.meta.env.QUILLMOOR_WEB_API_BASE ?? "").replace(/\/+$/, ""),
};
