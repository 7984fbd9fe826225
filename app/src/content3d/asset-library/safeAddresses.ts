// Addresses from an outside catalogue, admitted only in the forms the page can use safely: images
// from https, data or blob addresses, and source pages over https alone.

function parsed(value: string | undefined): URL | null {
  if (!value) return null;
  try {
    return new URL(value);
  } catch {
    return null;
  }
}

export function safeImageUrl(value: string | undefined): string | undefined {
  const url = parsed(value);
  return url && ["https:", "data:", "blob:"].includes(url.protocol) ? url.href : undefined;
}

export function safeSourceUrl(value: string | undefined): string | undefined {
  const url = parsed(value);
  return url?.protocol === "https:" ? url.href : undefined;
}
