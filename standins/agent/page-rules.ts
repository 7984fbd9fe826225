// Rules the agent shares with the page (the plug-in manifest check, the memory kinds), loaded from
// the page's own modules through tsx so there is one copy of each.
import { fileURLToPath } from "node:url";

export type Manifest = Record<string, unknown> & {
  name: string;
  title: string;
  fields?: { name: string; secret?: true; default?: string }[];
  mcp?: Record<string, unknown>;
};

const pageModule = (path: string) => fileURLToPath(new URL(`../../app/src/${path}`, import.meta.url));

let manifestModule: Promise<{ validatePluginManifest: (value: unknown) => Manifest }> | undefined;
let memoryModule: Promise<{ memoryKinds: readonly string[] }> | undefined;

/** The normalised manifest, or the page's error for it. */
export async function checkManifest(value: unknown): Promise<Manifest> {
  manifestModule ??= import(pageModule("settings/plugins/manifest.ts"));
  return (await manifestModule).validatePluginManifest(value);
}

export async function memoryKinds(): Promise<readonly string[]> {
  memoryModule ??= import(pageModule("settings/memory/memoryItems.ts"));
  return (await memoryModule).memoryKinds;
}
