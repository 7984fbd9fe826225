// The QR code of a link, drawn once per link and kept in the shared cache.
import { useQuery } from "../../ui/queries";
import QRCode from "qrcode";
import { previewKeys } from "../../agent";

export function useQrCode(link: string | null): string | undefined {
  return useQuery({
    queryKey: previewKeys.qr(link ?? ""),
    queryFn: () => QRCode.toDataURL(link ?? "", { margin: 1, width: 220 }),
    enabled: link !== null,
    staleTime: Infinity,
  }).data;
}
