// A blob shown through an object URL: the URL is revoked when another replaces it or the view goes.
import { useCallback, useEffect, useState } from "react";

export function useObjectUrl(): [string | null, (blob: Blob) => void] {
  const [url, setUrl] = useState<string | null>(null);
  useEffect(
    () => () => {
      if (url !== null) URL.revokeObjectURL(url);
    },
    [url],
  );
  const show = useCallback((blob: Blob) => setUrl(URL.createObjectURL(blob)), []);
  return [url, show];
}
