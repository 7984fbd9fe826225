// Addresses from a manifest open only over https: a listed plug-in's texts are not trusted.
import { openExternal } from "../../shell/opener";

export const isHttpsLink = (address: string | undefined): address is string =>
  address !== undefined && address.startsWith("https://");

export function openManifestLink(address: string): void {
  if (isHttpsLink(address)) void openExternal(address).catch(() => {});
}
