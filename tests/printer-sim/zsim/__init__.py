"""An independent model of one Tarvell label printer for Zentag's end-to-end tests."""
