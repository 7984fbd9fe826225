// The cards the picker shows: the built-in ones, replaced by the online catalogue when it answers.
import { useQuery } from "../../ui/queries";
import { useMemo } from "react";
import { webApi } from "../../hosted/webApi";
import { mergeOnlineCards, templateCards } from "./cards";

export const templateCatalogKey = ["template-catalog"] as const;

export function useTemplateCards() {
  const online = useQuery({
    queryKey: templateCatalogKey,
    queryFn: webApi.templates,
    staleTime: 300_000,
  });
  const answer = online.data?.templates;
  const cards = useMemo(() => mergeOnlineCards(templateCards, answer), [answer]);
  return { cards, online };
}
