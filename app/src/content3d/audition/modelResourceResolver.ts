// Where the glTF loader may fetch a model's resources from: the files gathered with the model (as
// object URLs made here), inline data, and the decoder files. Any other address, including one on
// the network, fails with the missing-resource text instead of being fetched.

export const missingResourceText =
  "A model resource is missing from the project. Add the model with its textures and buffers.";

export function modelResourceResolver(urlsByName: ReadonlyMap<string, string>) {
  const ours = new Set(urlsByName.values());
  return (url: string): string => {
    if (ours.has(url) || url.startsWith("blob:") || url.startsWith("data:")) return url;
    const direct = urlsByName.get(url);
    if (direct) return direct;
    let decoded: string | null;
    try {
      decoded = decodeURIComponent(url);
    } catch {
      decoded = null;
    }
    const found = decoded === null ? undefined : urlsByName.get(decoded);
    if (found) return found;
    throw new Error(missingResourceText);
  };
}
