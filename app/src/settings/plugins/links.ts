// Addresses from a manifest open only over https: a listed plug-in's texts are not trusted.
export const isHttpsLink = (address: string | undefined): address is string =>
  address !== undefined && address.startsWith("https://");
